/* The fastest decoder we measured, as a second yardstick beside giflib:
 * built only when bench/run.sh is given its single-file release
 * (WUFFS_SOURCE, fetched outside the repository and never committed).
 * Every image of the file into one indexed buffer, as ours decodes them. */
#define WUFFS_IMPLEMENTATION
#define WUFFS_CONFIG__MODULES
#define WUFFS_CONFIG__MODULE__BASE
#define WUFFS_CONFIG__MODULE__GIF
#define WUFFS_CONFIG__MODULE__LZW
#include MOVITRA_BENCH_WUFFS_SOURCE

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

/* Buffers kept from call to call, as our decoder keeps its own. */
static uint8_t* file_bytes;
static size_t file_capacity;
static uint8_t* pixels;
static size_t pixels_capacity;
static uint8_t* work;
static size_t work_capacity;
static wuffs_gif__decoder decoder;

static int grow(uint8_t** buffer, size_t* capacity, size_t wanted) {
  if (wanted <= *capacity) return 1;
  free(*buffer);
  *buffer = malloc(wanted);
  *capacity = *buffer ? wanted : 0;
  return *buffer != NULL;
}

static long read_file(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  size_t length = 0;
  for (;;) {
    if (length == file_capacity) {
      const size_t wanted = file_capacity ? 2 * file_capacity : 65536;
      uint8_t* grown = realloc(file_bytes, wanted);
      if (!grown) break;
      file_bytes = grown;
      file_capacity = wanted;
    }
    const ssize_t n = read(fd, file_bytes + length, file_capacity - length);
    if (n <= 0) break;
    length += (size_t)n;
  }
  close(fd);
  return (long)length;
}

/* The frames decoded (a damaged one counts), or -1 when the file cannot be
 * read or its header is refused. */
int bench_wuffs_decode(const char* path) {
  const long length = read_file(path);
  if (length < 0) return -1;
  if (wuffs_gif__decoder__initialize(&decoder, sizeof decoder, WUFFS_VERSION,
                                     WUFFS_INITIALIZE__LEAVE_INTERNAL_BUFFERS_UNINITIALIZED).repr) {
    return -1;
  }
  wuffs_base__io_buffer source = wuffs_base__ptr_u8__reader(file_bytes, (size_t)length, true);
  wuffs_base__image_config config;
  if (wuffs_gif__decoder__decode_image_config(&decoder, &config, &source).repr) return -1;
  const uint32_t width = wuffs_base__pixel_config__width(&config.pixcfg);
  const uint32_t height = wuffs_base__pixel_config__height(&config.pixcfg);
  wuffs_base__pixel_config__set(&config.pixcfg, WUFFS_BASE__PIXEL_FORMAT__INDEXED__BGRA_BINARY,
                                WUFFS_BASE__PIXEL_SUBSAMPLING__NONE, width, height);
  /* The indices, and the palette after them. */
  const size_t size = (size_t)width * height + 1024;
  if (!grow(&pixels, &pixels_capacity, size)) return -1;
  wuffs_base__pixel_buffer buffer;
  if (wuffs_base__pixel_buffer__set_from_slice(&buffer, &config.pixcfg, wuffs_base__make_slice_u8(pixels, size)).repr) {
    return -1;
  }
  const size_t work_length = (size_t)wuffs_gif__decoder__workbuf_len(&decoder).max_incl;
  if (!grow(&work, &work_capacity, work_length + 1)) return -1;
  int frames = 0;
  for (;;) {
    wuffs_base__frame_config frame;
    if (wuffs_gif__decoder__decode_frame_config(&decoder, &frame, &source).repr) break;
    ++frames;
    if (wuffs_gif__decoder__decode_frame(&decoder, &buffer, &source, WUFFS_BASE__PIXEL_BLEND__SRC,
                                         wuffs_base__make_slice_u8(work, work_length), NULL).repr) {
      break;
    }
  }
  return frames;
}
