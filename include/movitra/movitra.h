/* libmovitra: animated and static GIF images into SWF movies, in memory or
 * from file to file. The movies are the bytes the movitrax command writes
 * for the same input and switches.
 *
 * Every call runs on the caller's thread and keeps no state between calls:
 * any number of threads may convert at once. Nothing is printed, and no
 * input makes the library exit or abort. Text it hands out is UTF-8 (plain
 * ASCII but for file names) without a line end. */
#ifndef MOVITRA_MOVITRA_H
#define MOVITRA_MOVITRA_H

#include <stddef.h>

#if defined(_WIN32) && !defined(MOVITRA_STATIC)
#if defined(MOVITRA_BUILDING)
#define MOVITRA_API __declspec(dllexport)
#else
#define MOVITRA_API __declspec(dllimport)
#endif
#elif defined(__GNUC__) && defined(MOVITRA_BUILDING)
#define MOVITRA_API __attribute__((visibility("default")))
#else
#define MOVITRA_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Flags: the command line's switches. */
enum {
  MOVITRA_TRIM = 1u << 0,          /* /C: trim uniform margins of screen-sized images */
  MOVITRA_BORDER = 1u << 1,        /* /B: a one-pixel transparent border around every frame */
  MOVITRA_BACKGROUND = 1u << 2,    /* /G: the GIF's background colour as the movie's */
  MOVITRA_PLACE_OBJECT2 = 1u << 3, /* /3: PlaceObject2 tags (else PlaceObject, /2) */
  MOVITRA_TIMING = 1u << 4,        /* /T: the GIF's own timing */
  MOVITRA_LOOP = 1u << 5,          /* /L: play as often as the GIF's loop count says, then stop */
  MOVITRA_SMALLEST = 1u << 6       /* /Z: the smallest zlib streams, slower (since 1.3) */
};

/* Results: 0, or one of these errors (negative). */
enum {
  MOVITRA_OK = 0,
  MOVITRA_ENOTGIF = -1,  /* the input does not begin with "GIF" (an empty one included) */
  MOVITRA_EREAD = -2,    /* the input file cannot be opened or read */
  MOVITRA_EWRITE = -3,   /* the movie file cannot be written */
  MOVITRA_EINVAL = -4,   /* a bad argument or an unknown flag */
  MOVITRA_ENOMEM = -5,   /* memory ran out: no movie, not even of what came before */
  MOVITRA_ETOOLARGE = -6 /* the movie would pass the 32-bit length of an SWF file */
};

/* A movie: filled on success only; on failure its fields are NULL and 0. */
typedef struct movitra_movie {
  unsigned char *data; /* the SWF file */
  size_t size;
  char *warning; /* NULL, or the first problem of a damaged input, as the command line
                    words it after "Warning: INPUT: " */
} movitra_movie;

/* Options beyond the flags. */
typedef struct movitra_options {
  size_t size;                  /* sizeof(movitra_options), for later growth */
  unsigned flags;               /* MOVITRA_TRIM ... MOVITRA_SMALLEST */
  unsigned long long max_pixels; /* the most image pixels (each image clipped to the screen) one input may
                                    cover, and the largest screen it may have; 0: the default, 2^34; more
                                    than 2^34 is MOVITRA_EINVAL. The image that would pass it ends the
                                    movie, with a warning. */
} movitra_options;

/* A movie's facts, since 1.3: what an <embed> or a listing wants of it. */
typedef struct movitra_facts {
  size_t size;              /* sizeof(movitra_facts), set by the caller */
  unsigned width, height;   /* the stage in pixels (at least 18 x 18) */
  unsigned frames, images;  /* the header's frame count; the GIF images converted */
  double rate;              /* frames per second, exactly the header's (33.33203125 with MOVITRA_TIMING, say) */
  long loops;               /* the GIF's loop count, -1 without a loop extension */
  unsigned long long bytes; /* the movie's length */
  int os_error;             /* on MOVITRA_EREAD and MOVITRA_EWRITE: the system's error number (errno), else 0 */
} movitra_facts;

/* Converts the GIF of gif_size bytes at gif into *movie. A damaged GIF is
 * no error: the movie of what could be read, and its warning. */
MOVITRA_API int movitra_convert(const void *gif, size_t gif_size, unsigned flags, movitra_movie *movie);
MOVITRA_API int movitra_convert_opts(const void *gif, size_t gif_size, const movitra_options *options,
                                     movitra_movie *movie);
/* Gives a movie's memory back and sets its fields to NULL and 0; safe on a
 * zeroed or freed movie, and on NULL. */
MOVITRA_API void movitra_movie_free(movitra_movie *movie);

/* movitra_convert_opts, and the movie's facts in *facts when facts is not
 * NULL: all of them on success, on failure only os_error (the rest 0). A
 * facts struct smaller than this version's is MOVITRA_EINVAL. Since 1.3. */
MOVITRA_API int movitra_convert_facts(const void *gif, size_t gif_size, const movitra_options *options,
                                      movitra_movie *movie, movitra_facts *facts);

/* Converts the file gif_path into swf_path (NULL: beside it, the last three
 * characters of its name, which must be "gif" in any case, replaced by
 * "swf"), written to a temporary file beside it and renamed over it when
 * complete. Paths are UTF-8. warning, when not NULL, receives on success
 * the warning (or NULL), on failure the error's words ("cannot write
 * OUT: Permission denied"; for MOVITRA_EINVAL, since 1.3, which argument is
 * wrong and why); free it with movitra_free. */
MOVITRA_API int movitra_convert_file(const char *gif_path, const char *swf_path, unsigned flags, char **warning);
MOVITRA_API int movitra_convert_file_opts(const char *gif_path, const char *swf_path,
                                          const movitra_options *options, char **warning);
/* movitra_convert_file_opts, and the movie's facts as movitra_convert_facts
 * gives them. Since 1.3. */
MOVITRA_API int movitra_convert_file_facts(const char *gif_path, const char *swf_path,
                                           const movitra_options *options, char **warning, movitra_facts *facts);

/* Switches by their command-line names, since 1.3. text holds conversion
 * switches ("/T /L", in any case, separated by white space); *flags
 * receives their flags (of /2 and /3 the last one given wins). A switch
 * the library does not know, the command line's own among them (/Q, /O:),
 * is MOVITRA_EINVAL and leaves *flags as it was. */
MOVITRA_API int movitra_parse_switches(const char *text, unsigned *flags);
/* Every switch movitra_parse_switches knows, in the order the command line
 * lists them: "/C /B /G /2 /3 /T /L". Since 1.3. */
MOVITRA_API const char *movitra_switch_names(void);

/* Frees what the library handed out (a warning); NULL is fine. */
MOVITRA_API void movitra_free(void *memory);
/* The words for a result ("not a GIF file"); "unknown error" for any other
 * number. Never NULL. */
MOVITRA_API const char *movitra_strerror(int code);
/* "1.3.0" */
MOVITRA_API const char *movitra_version(void);

#ifdef __cplusplus
}
#endif

#endif /* MOVITRA_MOVITRA_H */
