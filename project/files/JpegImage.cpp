/*
 * Decodes JPEG bytes or files into 8-bit RGB rows, and encodes RGB rows into JPEG bytes, with
 * libjpeg working in memory. Both directions install the same error manager. Its error_exit
 * formats libjpeg's message and longjmps back to a setjmp point in the calling function, where the
 * libjpeg object is destroyed and a failure is returned. LoadJpegFile only reads the whole file
 * and hands the bytes to DecodeJpeg.
 */
#include "project/files/JpegImage.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <jpeglib.h>

namespace kalvoris {

namespace {

// libjpeg ends the program on an error unless its error manager jumps back out.
struct ErrorManager {
    // Kept as the first member so that the jpeg_error_mgr pointer libjpeg holds can be cast back
    // to the whole manager in OnError.
    jpeg_error_mgr base;
    std::jmp_buf back;
    char message[JMSG_LENGTH_MAX];
};

void OnError(j_common_ptr info) {
    // This cast is valid only because info->err points at the base member of an ErrorManager, as
    // both callers set it.
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->message);
    // Does not return: control resumes at the setjmp in DecodeJpeg or EncodeJpeg with the value 1.
    std::longjmp(manager->back, 1);
}

// Warnings (a corrupt but readable stream) are not shown anywhere.
void OnMessage(j_common_ptr, int) {}

} // namespace

JpegImage DecodeJpeg(const std::vector<unsigned char>& bytes) {
    JpegImage image;
    if (bytes.empty()) {
        image.Error = "Empty JPEG file";
        return image;
    }
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = OnError;
    errors.base.emit_message = OnMessage;
    // Nothing with a destructor lives between setjmp and a longjmp back to it.
    if (setjmp(errors.back)) {
        // Destroying here frees whatever libjpeg had allocated before the error, whichever step
        // failed.
        jpeg_destroy_decompress(&info);
        JpegImage failed;
        failed.Error = errors.message;
        return failed;
    }
    jpeg_create_decompress(&info);
    // The bytes are read in place, so the vector must outlive the decompression; as the caller's
    // argument, it does.
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    // Asking for RGB makes libjpeg convert grayscale or YCbCr input to three components, which
    // matches the 3 bytes per pixel sized below.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    image.Width = static_cast<int>(info.output_width);
    image.Height = static_cast<int>(info.output_height);
    // Example: 640 x 480 gives 921600 bytes. Doing the arithmetic in size_t keeps large pictures
    // from overflowing int.
    image.Rgb.resize(static_cast<size_t>(image.Width) * image.Height * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row =
            image.Rgb.data() + static_cast<size_t>(info.output_scanline) * image.Width * 3;
        // One row per call, written straight into its place in Rgb.
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return image;
}

JpegImage LoadJpegFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        JpegImage image;
        image.Error = "Cannot open " + path;
        return image;
    }
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                           std::istreambuf_iterator<char>());
    return DecodeJpeg(bytes);
}

std::vector<unsigned char> EncodeJpeg(int width, int height, const std::vector<unsigned char>& rgb,
                                      int quality) {
    // Precondition: a positive size and at least width * height * 3 bytes; any extra bytes are
    // ignored.
    if (width <= 0 || height <= 0 || rgb.size() < static_cast<size_t>(width) * height * 3)
        return {};
    jpeg_compress_struct info{};
    ErrorManager errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = OnError;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(errors.back)) {
        jpeg_destroy_compress(&info);
        // The buffer jpeg_mem_dest allocated is freed here too; if the error came before that
        // allocation, free gets null and does nothing.
        std::free(buffer);
        return {};
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // The const_cast only satisfies libjpeg's non-const row type; compression only reads the
        // row.
        JSAMPROW row = const_cast<unsigned char*>(rgb.data()) +
                       static_cast<size_t>(info.next_scanline) * width * 3;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    // The bytes are copied out before the compressor is destroyed, and the buffer is freed after
    // that.
    std::vector<unsigned char> out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

} // namespace kalvoris
