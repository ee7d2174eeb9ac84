#include <csetjmp>
#include <cstdio>

#include "modules/images/image_decode.h"

// jpeglib.h needs FILE and size_t declared before it.
#include <jerror.h>
#include <jpeglib.h>

namespace velmora::tools {
namespace {

// libjpeg reports a failure by calling error_exit, which must not return;
// it jumps back to the one call that set the jump.
struct ErrorJump {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

[[noreturn]] void jump_back(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<ErrorJump*>(cinfo->err)->jump, 1);
}

// libjpeg goes past corrupt coded data with a warning; a file that gives this
// many is damaged throughout and refused, as libvips's loader refuses it.
constexpr long kMaxWarnings = 100;

void count_warning(j_common_ptr cinfo, int level) {
  if (level < 0 && ++cinfo->err->num_warnings >= kMaxWarnings) cinfo->err->error_exit(cinfo);
}

// The whole file is in the buffer: libjpeg asking for more means it was cut
// short. Its own memory source would make up an end marker instead.
boolean refuse_end_of_data(j_decompress_ptr cinfo) {
  ERREXIT(cinfo, JERR_INPUT_EOF);
  return FALSE;
}

// Runs libjpeg's entropy decoder over all the coded data of `content`: the
// libjpeg message code of the failure, or -1 when every scan was read. Only
// plain C data lives in this frame, so that the jump out of libjpeg skips no
// destructor.
int read_coded_data(const unsigned char* content, unsigned long size) {
  // Zeroed, so that destroying it is safe even before libjpeg set it up.
  jpeg_decompress_struct cinfo{};
  ErrorJump error;
  cinfo.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = jump_back;
  error.manager.emit_message = count_warning;
  if (setjmp(error.jump) != 0) {
    const int code = error.manager.msg_code;
    jpeg_destroy_decompress(&cinfo);
    return code;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, content, size);
  cinfo.src->fill_input_buffer = refuse_end_of_data;
  jpeg_read_header(&cinfo, TRUE);
  // Skipping rows still runs the entropy decoder over every MCU of them, and
  // leaves out dequantising, the inverse DCT, upsampling and colour
  // conversion. Without fancy upsampling no row needs its neighbours, so
  // whole MCU rows can be skipped; at an eighth of the size the last row,
  // which is decoded, is cheap too. A progressive or multi-scan file has all
  // its scans read by jpeg_start_decompress already.
  cinfo.scale_num = 1;
  cinfo.scale_denom = 8;
  cinfo.do_fancy_upsampling = FALSE;
  cinfo.dct_method = JDCT_IFAST;
  jpeg_start_decompress(&cinfo);
  if (cinfo.output_height > 1) jpeg_skip_scanlines(&cinfo, cinfo.output_height - 1);
  JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                              cinfo.output_width * cinfo.output_components, 1);
  while (cinfo.output_scanline < cinfo.output_height) jpeg_read_scanlines(&cinfo, row, 1);
  // Whether the last row needed bytes past the end of a file cut after its
  // coded data depends on how far the decoder had read ahead; reading on to
  // the end marker refuses every such file, and a marker out of place.
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return -1;
}

}  // namespace

Status check_jpeg_data(std::string_view content) {
  const int failure = read_coded_data(reinterpret_cast<const unsigned char*>(content.data()),
                                      static_cast<unsigned long>(content.size()));
  if (failure == JERR_INPUT_EOF) {
    return Error(ErrorKind::kInvalid,
                 "imagem JPEG incompleta: o arquivo acaba antes dos dados da imagem");
  }
  if (failure >= 0) return Error(ErrorKind::kInvalid, "dados da imagem JPEG danificados");
  return Status();
}

}  // namespace velmora::tools
