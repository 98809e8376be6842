/*
 * Builds JPEG test files in memory by driving libjpeg over generated pixels. JpegFile configures
 * the compressor from the layout, takes a scan list from ScanScript unless the layout asks for a
 * single scan, then feeds rows one at a time and returns the finished bytes. The libjpeg calls
 * depend on their order: error handler, creation, destination, image description, defaults, then
 * overrides.
 */
#include "logo/TestJpeg.h"

#include "logo/TestPictures.h"

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <vector>

namespace quillset::test {

namespace {

std::vector<jpeg_scan_info> ScanScript(const JpegLayout& layout) {
    const int components = layout.components;
    std::vector<jpeg_scan_info> scans;
    const auto all = [&](int start, int end, int high, int low) {
        jpeg_scan_info scan{};
        scan.comps_in_scan = components;
        for (int i = 0; i < components; ++i)
            scan.component_index[i] = i;
        scan.Ss = start;
        scan.Se = end;
        scan.Ah = high;
        scan.Al = low;
        scans.push_back(scan);
    };
    // AC coefficients go through here because progressive JPEG allows just one component in an AC
    // scan; only DC scans may interleave components.
    const auto one = [&](int component, int start, int end, int high, int low) {
        jpeg_scan_info scan{};
        scan.comps_in_scan = 1;
        scan.component_index[0] = component;
        scan.Ss = start;
        scan.Se = end;
        scan.Ah = high;
        scan.Al = low;
        scans.push_back(scan);
    };
    if (layout.script == JpegLayout::Script::BandsOnly) {
        all(0, 0, 0, 0);
        for (int c = 0; c < components; ++c) {
            one(c, 1, 9, 0, 0);
            one(c, 10, 63, 0, 0);
        }
    } else {
        // Al = 1 holds back the lowest DC bit. Simple sends it in the next scan; other scripts
        // reaching this branch never send it, so their DC values stay coarse.
        all(0, 0, 0, 1);
        if (layout.script == JpegLayout::Script::Simple)
            all(0, 0, 1, 0);
        for (int c = 0; c < components; ++c) {
            one(c, 1, 5, 0, 2);
            one(c, 6, 63, 0, 2);
            // Refinement must step down one bit at a time: the first AC passes stop at bit 2, so
            // this scan goes 2 to 1 and the next 1 to 0.
            one(c, 1, 63, 2, 1);
            one(c, 1, 63, 1, 0);
        }
    }
    return scans;
}

} // namespace

QByteArray JpegFile(const JpegLayout& layout) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // The standard handler exits the process on a fatal error, so no failure path returns to the
    // caller.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &bytes, &size);
    info.image_width = static_cast<JDIMENSION>(layout.width);
    info.image_height = static_cast<JDIMENSION>(layout.height);
    info.input_components = layout.components;
    info.in_color_space = layout.components == 1   ? JCS_GRAYSCALE
                          : layout.components == 3 ? JCS_RGB
                                                   : JCS_CMYK;
    // Needs the input colour space set above, and overwrites sampling, restart and coding
    // settings, so those must follow it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, layout.quality, TRUE);
    info.comp_info[0].h_samp_factor = layout.sampling[0];
    info.comp_info[0].v_samp_factor = layout.sampling[1];
    for (int c = 1; c < info.num_components; ++c)
        info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    info.restart_interval = static_cast<unsigned int>(layout.restartBlocks);
    info.optimize_coding = layout.optimised ? TRUE : FALSE;
    const std::vector<jpeg_scan_info> scans = ScanScript(layout);
    if (layout.script != JpegLayout::Script::OneScan) {
        // libjpeg keeps this pointer rather than copying the array, so scans must outlive
        // jpeg_finish_compress.
        info.scan_info = scans.data();
        info.num_scans = static_cast<int>(scans.size());
    }
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(layout.width * layout.components));
    for (int y = 0; y < layout.height; ++y) {
        for (int x = 0; x < layout.width; ++x) {
            const QRgb colour = SampleColour(x, y);
            // The fourth sample wraps at 256: x = 100, y = 10 gives 310, stored as 54.
            const int samples[4] = {qRed(colour), qGreen(colour), qBlue(colour), (x * 3 + y) & 0xFF};
            for (int c = 0; c < layout.components; ++c)
                row[static_cast<std::size_t>(x * layout.components + c)] = static_cast<JSAMPLE>(
                    layout.components == 1 ? (samples[0] + samples[1] + samples[2]) / 3 : samples[c]);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The size is final only after finishing; the copy lets the malloc'd buffer be freed here.
    QByteArray file(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));
    std::free(bytes);
    return file;
}

} // namespace quillset::test
