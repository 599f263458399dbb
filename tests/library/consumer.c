/* A C99 program on libmovitra's in-memory call, as a user of the packages
 * writes one:
 *   consumer FLAGS OUTDIR GIF...
 * reads each GIF whole, converts it with FLAGS (the sum of the MOVITRA_*
 * flags, 0 to 63) and writes the movie into OUTDIR under the command line's
 * name for it. It reports on standard error in the command line's words
 * ("Warning: GIF: ...", "Error: cannot convert GIF: ...") and ends as the
 * command line does: 6 when an input was refused, 5 when a movie could not
 * be written, 0 otherwise; 2 for wrong arguments. One process for a whole
 * list keeps a large corpus quick. */
#include <movitra/movitra.h>

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The file's bytes in *data (freed by the caller), or 0 with errno set. */
static int read_whole(const char *path, unsigned char **data, size_t *size) {
  FILE *in = fopen(path, "rb");
  size_t capacity = 1 << 16;
  *data = NULL;
  *size = 0;
  if (in == NULL) return 0;
  *data = malloc(capacity);
  while (*data != NULL) {
    const size_t got = fread(*data + *size, 1, capacity - *size, in);
    *size += got;
    if (got == 0) break;
    if (*size == capacity) {
      unsigned char *larger = realloc(*data, capacity * 2);
      if (larger == NULL) {
        free(*data);
        *data = NULL;
        errno = ENOMEM;
        break;
      }
      *data = larger;
      capacity *= 2;
    }
  }
  if (*data != NULL && ferror(in)) {
    const int error = errno != 0 ? errno : EIO;
    free(*data);
    *data = NULL;
    errno = error;
  }
  fclose(in);
  return *data != NULL;
}

static int ends_in_gif(const char *name) {
  const size_t n = strlen(name);
  return n >= 3 && (name[n - 3] | 0x20) == 'g' && (name[n - 2] | 0x20) == 'i' && (name[n - 1] | 0x20) == 'f';
}

/* OUTDIR/NAME with the last three characters of the input's file name
 * replaced by "swf"; NULL when out of memory. */
static char *movie_path(const char *outdir, const char *gif) {
  const char *slash = strrchr(gif, '/');
  const char *name = slash != NULL ? slash + 1 : gif;
  const size_t dirLength = strlen(outdir), nameLength = strlen(name);
  char *path = malloc(dirLength + 1 + nameLength + 1);
  if (path == NULL) return NULL;
  memcpy(path, outdir, dirLength);
  path[dirLength] = '/';
  memcpy(path + dirLength + 1, name, nameLength - 3);
  memcpy(path + dirLength + 1 + nameLength - 3, "swf", 4);
  return path;
}

/* 0, 5 (not written) or 6 (refused). */
static int convert_one(const char *gif, unsigned flags, const char *outdir) {
  unsigned char *bytes;
  size_t size;
  movitra_movie movie = {NULL, 0, NULL};
  char *path;
  FILE *out;
  int result, written;
  if (!read_whole(gif, &bytes, &size)) {
    fprintf(stderr, "Error: cannot convert %s: %s\n", gif, strerror(errno));
    return 6;
  }
  result = movitra_convert(bytes, size, flags, &movie);
  free(bytes);
  if (result != MOVITRA_OK) {
    fprintf(stderr, "Error: cannot convert %s: %s\n", gif, movitra_strerror(result));
    return result == MOVITRA_ENOTGIF || result == MOVITRA_EREAD ? 6 : 5;
  }
  if (movie.warning != NULL) fprintf(stderr, "Warning: %s: %s\n", gif, movie.warning);
  path = movie_path(outdir, gif);
  out = path != NULL ? fopen(path, "wb") : NULL;
  written = out != NULL && fwrite(movie.data, 1, movie.size, out) == movie.size;
  if (out != NULL && fclose(out) != 0) written = 0;
  if (!written) fprintf(stderr, "Error: cannot write %s: %s\n", path != NULL ? path : gif, strerror(errno));
  free(path);
  movitra_movie_free(&movie);
  return written ? 0 : 5;
}

int main(int argc, char **argv) {
  char *end;
  unsigned long flags;
  int i, status = 0;
  if (argc < 3) {
    fprintf(stderr, "usage: consumer FLAGS OUTDIR GIF...\n");
    return 2;
  }
  errno = 0;
  flags = strtoul(argv[1], &end, 10);
  if (errno != 0 || *end != '\0' || end == argv[1] || flags > 0xFFFFFFFFul) {
    fprintf(stderr, "consumer: FLAGS \"%s\" is no number\n", argv[1]);
    return 2;
  }
  for (i = 3; i < argc; ++i) {
    if (!ends_in_gif(argv[i])) {
      fprintf(stderr, "consumer: \"%s\" does not end in gif\n", argv[i]);
      return 2;
    }
  }
  for (i = 3; i < argc; ++i) {
    const int one = convert_one(argv[i], (unsigned)flags, argv[2]);
    /* As the command line: 5 before 6. */
    if (one == 5 || (one == 6 && status == 0)) status = one;
  }
  return status;
}
