// JPEG fixtures, written and decoded by libjpeg on memory: files in each
// stored form and of pictures, libjpeg's own decoding as the reference, and
// multi-picture files. No Windows header (libjpeg's clashes with it).
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

#include "tests/support/image_fixtures.h"

namespace {

// Errors longjmp back to the setjmp of the function that owns only C data.
struct JpegError {
    // Must stay the first member: libjpeg hands JpegFail a pointer to this manager, and the cast
    // there works because both share one address.
    jpeg_error_mgr manager;
    jmp_buf jump;
};

// An error_exit handler must not return to libjpeg. The jump makes the setjmp in JpegWriteAll or
// JpegReadAll return again with 1, and that function then returns false.
void JpegFail(j_common_ptr info) { longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }

// The script as libjpeg takes it; it reads it until the file is finished.
std::vector<jpeg_scan_info> LibraryScans(const std::vector<JpegScan>& scans)
{
    std::vector<jpeg_scan_info> script;
    for (const JpegScan& s : scans) {
        jpeg_scan_info scan = {};
        scan.comps_in_scan = s.components;
        // Copies no more indices than component_index holds, while comps_in_scan keeps the count
        // as given, so libjpeg's own check still sees an oversized one.
        for (int c = 0; c < s.components && c < MAX_COMPS_IN_SCAN; ++c)
            scan.component_index[c] = s.component[c];
        scan.Ss = s.spectralStart;
        scan.Se = s.spectralEnd;
        scan.Ah = s.bitHigh;
        scan.Al = s.bitLow;
        script.push_back(scan);
    }
    return script;
}

// Into a buffer of libjpeg's (`memory`, which the caller frees).
bool JpegWriteAll(jpeg_compress_struct* c, JpegError* error, const JpegStoredForm& form,
                  const std::vector<uint8_t>& stored, const JpegExtras& extras,
                  const std::vector<jpeg_scan_info>& scans, unsigned char** memory, unsigned long* memorySize)
{
    // Armed before the first libjpeg call. The vectors belong to the caller and no local here has
    // a destructor, so a jump skips no clean-up.
    if (setjmp(error->jump))
        return false;
    jpeg_create_compress(c);
    jpeg_mem_dest(c, memory, memorySize);
    const int components = JpegComponents(form.space);
    c->image_width = form.width;
    c->image_height = form.height;
    c->input_components = components;
    // Indexed by the component count, 1 to 4, and needed before jpeg_set_defaults, which reads the
    // input space. Three components go in as RGB even when the form stores YCbCr; libjpeg converts
    // them.
    const J_COLOR_SPACE inputs[] = {JCS_UNKNOWN, JCS_GRAYSCALE, JCS_UNKNOWN, JCS_RGB, JCS_CMYK};
    c->in_color_space = inputs[components];
    jpeg_set_defaults(c);
    // Resets the sampling factors and the marker flags for the chosen space, so the lines that
    // change those have to follow it.
    jpeg_set_colorspace(c, static_cast<J_COLOR_SPACE>(form.space));
    jpeg_set_quality(c, form.quality, TRUE);
    c->comp_info[0].h_samp_factor = form.h;
    c->comp_info[0].v_samp_factor = form.v;
    for (int i = 1; i < components; ++i) {
        // The black channel of YCCK is sampled like luma: with h and v of 2 the four components
        // get 2x2, 1x1, 1x1 and 2x2.
        const bool black = form.space == JCS_YCCK && i == 3;
        c->comp_info[i].h_samp_factor = black ? form.h : 1;
        c->comp_info[i].v_samp_factor = black ? form.v : 1;
    }
    if (form.progressive)
        jpeg_simple_progression(c);
    // Follows jpeg_simple_progression, which installs a script of its own; a script given in the
    // extras replaces that one.
    if (!scans.empty()) {
        c->scan_info = scans.data();
        c->num_scans = static_cast<int>(scans.size());
    }
    c->arith_code = extras.arithmetic ? TRUE : FALSE;
    c->optimize_coding = extras.optimized ? TRUE : FALSE;
    // Replaces the tables that jpeg_set_quality made, so it has to come later. Scale 100 keeps the
    // entries as given, and FALSE lets them exceed the baseline limit of 255.
    for (size_t slot = 0; slot < extras.tables.size(); ++slot)
        jpeg_add_quant_table(c, static_cast<int>(slot), extras.tables[slot].data(), 100, FALSE);
    // The AND can only switch a marker off: one that libjpeg did not choose for this colour space
    // stays absent even with libraryMarkers set.
    c->write_JFIF_header = c->write_JFIF_header && extras.libraryMarkers;
    c->write_Adobe_marker = c->write_Adobe_marker && extras.libraryMarkers;
    c->restart_interval = form.restartInterval;
    c->density_unit = static_cast<UINT8>(extras.densityUnit);
    c->X_density = static_cast<UINT16>(extras.xDensity);
    c->Y_density = static_cast<UINT16>(extras.yDensity);
    jpeg_start_compress(c, TRUE);
    // Extra markers are accepted only between jpeg_start_compress and the first scanline. They
    // land after the JFIF and Adobe markers, which the start call writes.
    for (const JpegMarkerSegment& segment : extras.segments)
        jpeg_write_marker(c, segment.marker, reinterpret_cast<const JOCTET*>(segment.bytes.data()),
                          static_cast<unsigned>(segment.bytes.size()));
    if (!extras.icc.empty())
        jpeg_write_icc_profile(c, extras.icc.data(), static_cast<unsigned>(extras.icc.size()));
    const size_t stride = static_cast<size_t>(form.width) * components;
    while (c->next_scanline < c->image_height) {
        JSAMPROW row = const_cast<uint8_t*>(&stored[c->next_scanline * stride]);
        jpeg_write_scanlines(c, &row, 1);
    }
    // Flushes the last data and stores the final address and size through memory and memorySize,
    // so the caller uses them only after a true result.
    jpeg_finish_compress(c);
    return true;
}

// The file, or no bytes when libjpeg fails or the samples do not fill the form.
std::vector<uint8_t> WrittenJpeg(const JpegStoredForm& form, const std::vector<uint8_t>& stored,
                                 const JpegExtras& extras)
{
    // The row loop in JpegWriteAll indexes the samples without a check, so the size must match
    // exactly: 16 by 8 with 3 components needs 384 bytes.
    if (form.width <= 0 || form.height <= 0 ||
        stored.size() != static_cast<size_t>(form.width) * form.height * JpegComponents(form.space))
        return {};
    const std::vector<jpeg_scan_info> scans = LibraryScans(extras.scans);
    jpeg_compress_struct c;
    JpegError error;
    c.err = jpeg_std_error(&error.manager);
    // Set after jpeg_std_error, which fills in the whole manager, including a default handler that
    // exits the process.
    error.manager.error_exit = JpegFail;
    unsigned char* memory = nullptr;
    unsigned long size = 0;
    const bool ok = JpegWriteAll(&c, &error, form, stored, extras, scans, &memory, &size);
    // Reached on success and failure alike. It releases libjpeg's working memory but not the
    // output buffer, which is freed separately below.
    jpeg_destroy_compress(&c);
    std::vector<uint8_t> bytes;
    if (ok && memory) {
        bytes.assign(memory, memory + size);
        // Goes after the end-of-image marker, where JpegReadAll finds it again as the trailer.
        bytes.insert(bytes.end(), extras.trailer.begin(), extras.trailer.end());
    }
    std::free(memory);
    return bytes;
}

// Fills the result step by step, so a failure leaves it partly filled and DecodeJpegForm discards
// it. Width and height are set last.
bool JpegReadAll(jpeg_decompress_struct* d, JpegError* error, const std::vector<uint8_t>& file, JpegDecode* out)
{
    if (setjmp(error->jump))
        return false;
    jpeg_create_decompress(d);
    jpeg_mem_src(d, file.data(), static_cast<unsigned long>(file.size()));
    // Saving has to be requested before the header is read. The limit of 0xFFFF is above the
    // largest possible payload, 65533 bytes, so no segment is cut short.
    for (int n = 0; n < 16; ++n)
        jpeg_save_markers(d, JPEG_APP0 + n, 0xFFFF);
    jpeg_save_markers(d, JPEG_COM, 0xFFFF);
    jpeg_read_header(d, TRUE);
    out->stored = d->jpeg_color_space;
    out->progressive = d->progressive_mode;
    out->arithmetic = d->arith_code;
    out->restartInterval = d->restart_interval;
    out->sawAdobe = d->saw_Adobe_marker;
    out->sawJfif = d->saw_JFIF_marker;
    out->densityUnit = d->density_unit;
    out->xDensity = d->X_density;
    out->yDensity = d->Y_density;
    for (int c = 0; c < d->num_components; ++c) {
        out->sampling.push_back({d->comp_info[c].h_samp_factor, d->comp_info[c].v_samp_factor});
        const UINT16* table = d->quant_tbl_ptrs[d->comp_info[c].quant_tbl_no]->quantval;
        // One table of 64 entries per component, in natural rather than zigzag order; components
        // that share a slot yield equal copies.
        out->tables.push_back(std::vector<uint16_t>(table, table + DCTSIZE2));
    }
    for (jpeg_saved_marker_ptr m = d->marker_list; m; m = m->next)
        out->segments.push_back({m->marker, std::string(reinterpret_cast<const char*>(m->data), m->data_length)});
    JOCTET* icc = nullptr;
    unsigned iccSize = 0;
    // Joins the profile from the saved APP2 segments into a malloc'd block that is freed here;
    // with no valid profile the field stays empty.
    if (jpeg_read_icc_profile(d, &icc, &iccSize)) {
        out->icc.assign(icc, icc + iccSize);
        std::free(icc);
    }
    // The output size and component count are valid only after this call. YCbCr comes out as RGB,
    // and YCCK as CMYK.
    jpeg_start_decompress(d);
    out->components = d->output_components;
    const size_t stride = static_cast<size_t>(d->output_width) * d->output_components;
    out->samples.resize(stride * d->output_height);
    while (d->output_scanline < d->output_height) {
        JSAMPROW row = &out->samples[d->output_scanline * stride];
        jpeg_read_scanlines(d, &row, 1);
    }
    jpeg_finish_decompress(d);
    // jpeg_finish_decompress has read up to the end-of-image marker, so what the memory source
    // still holds is the data appended after it.
    out->trailer.assign(reinterpret_cast<const char*>(d->src->next_input_byte), d->src->bytes_in_buffer);
    out->width = d->output_width;
    out->height = d->output_height;
    return true;
}

// One channel gives grey and other non-CMYK pictures YCbCr. The luma factors apply only where
// there is chroma to subsample; grey and plain CMYK get 1x1.
JpegStoredForm FormOf(const Picture& picture, const JpegOptions& options)
{
    const int space = picture.cmyk ? (options.ycck ? JCS_YCCK : JCS_CMYK)
                      : picture.channels == 1 ? JCS_GRAYSCALE
                                              : JCS_YCbCr;
    const bool sampled = space == JCS_YCbCr || space == JCS_YCCK;
    return {"", space, options.quality, sampled ? options.lumaHorizontal : 1, sampled ? options.lumaVertical : 1,
            options.progressive, picture.width, picture.height, options.restartInterval};
}

// Adobe CMYK files store inverted samples, as their readers expect.
std::vector<uint8_t> AsAdobeStores(const std::vector<uint8_t>& samples)
{
    std::vector<uint8_t> inverted(samples.size());
    // The inversion undoes itself, 255 - (255 - v) = v, so JpegBytes and DecodeJpeg share it.
    for (size_t i = 0; i < samples.size(); ++i)
        inverted[i] = static_cast<uint8_t>(255 - samples[i]);
    return inverted;
}

// Overwrites count bytes in place, and at() throws if they lie outside the string. The value 42 in
// two bytes becomes 2A 00 when little, otherwise 00 2A.
void PutMpf(std::string* bytes, size_t at, uint32_t value, int count, bool little)
{
    for (int i = 0; i < count; ++i)
        bytes->at(at + (little ? i : count - 1 - i)) = static_cast<char>(value >> (8 * i));
}

} // namespace

bool operator==(const JpegMarkerSegment& a, const JpegMarkerSegment& b)
{
    return a.marker == b.marker && a.bytes == b.bytes;
}

int JpegComponents(int space)
{
    switch (space) {
    case JCS_GRAYSCALE: return 1;
    case JCS_UNKNOWN: return 2;
    case JCS_CMYK:
    case JCS_YCCK: return 4;
    default: return 3;
    }
}

// Builds a repeatable picture from gradients, a checkerboard of 5 by 3 cells and noise of 0 to 15
// from the generator's top four bits. At x 5, y 0, component 0 the sum is 15 + 70 + noise; sums
// above 255 wrap.
std::vector<uint8_t> JpegFormSamples(const JpegStoredForm& form)
{
    const int components = JpegComponents(form.space);
    std::vector<uint8_t> samples(static_cast<size_t>(form.width) * form.height * components);
    uint32_t noise = 12345;
    size_t i = 0;
    for (int y = 0; y < form.height; ++y) {
        for (int x = 0; x < form.width; ++x) {
            for (int c = 0; c < components; ++c) {
                noise = noise * 1103515245u + 12345u;
                const int edge = ((x / 5 + y / 3 + c) % 2) * 70;
                samples[i++] = static_cast<uint8_t>((x * (3 + c) + y * (7 - c) + edge + (noise >> 28)) & 0xFF);
            }
        }
    }
    return samples;
}

// Aborts where JpegBytes would return no bytes, so a form libjpeg rejects stops the test program
// with its name instead of passing on as an empty file.
std::vector<uint8_t> JpegFormBytes(const JpegStoredForm& form, const std::vector<uint8_t>& stored,
                                   const JpegExtras& extras)
{
    std::vector<uint8_t> bytes = WrittenJpeg(form, stored, extras);
    if (bytes.empty()) {
        std::fprintf(stderr, "libjpeg cannot write the test fixture \"%s\"\n", form.name);
        std::abort();
    }
    return bytes;
}

std::vector<uint8_t> JpegFormBytes(const JpegStoredForm& form, const JpegExtras& extras)
{
    return JpegFormBytes(form, JpegFormSamples(form), extras);
}

JpegDecode DecodeJpegForm(const std::vector<uint8_t>& file)
{
    JpegDecode decoded;
    if (file.empty())
        return decoded;
    jpeg_decompress_struct d;
    JpegError error;
    d.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegFail;
    if (!JpegReadAll(&d, &error, file, &decoded))
        decoded = JpegDecode();
    jpeg_destroy_decompress(&d);
    return decoded;
}

// The options serve twice: FormOf takes the stored form from them, and WrittenJpeg reads the same
// object as its extras.
std::vector<uint8_t> JpegBytes(const Picture& picture, const JpegOptions& options)
{
    return WrittenJpeg(FormOf(picture, options), picture.cmyk ? AsAdobeStores(picture.samples) : picture.samples,
                       options);
}

bool WriteJpeg(const std::string& path, const Picture& picture, const JpegOptions& options)
{
    const std::vector<uint8_t> bytes = JpegBytes(picture, options);
    return !bytes.empty() && WriteFileContents(path, bytes);
}

Picture DecodeJpeg(const std::vector<uint8_t>& file)
{
    const JpegDecode decoded = DecodeJpegForm(file);
    Picture picture;
    // A zero width means the decode failed or the file was empty, and the result is then a default
    // Picture.
    if (decoded.width == 0)
        return picture;
    picture.width = decoded.width;
    picture.height = decoded.height;
    picture.channels = decoded.components;
    picture.cmyk = decoded.stored == JCS_CMYK || decoded.stored == JCS_YCCK;
    // The inversion is undone only when the file carries an Adobe marker; other CMYK samples are
    // returned as stored.
    picture.samples = picture.cmyk && decoded.sawAdobe ? AsAdobeStores(decoded.samples) : decoded.samples;
    return picture;
}

Picture ReadJpeg(const std::string& path) { return DecodeJpeg(FileContents(path)); }

std::vector<JpegMarkerSegment> ReadJpegSegments(const std::string& path)
{
    return DecodeJpegForm(FileContents(path)).segments;
}

std::string ReadJpegTrailer(const std::string& path) { return DecodeJpegForm(FileContents(path)).trailer; }

// Builds a TIFF-style header with the directory at offset 8, three 12-byte fields at 10, 22 and
// 34, then two 16-byte picture entries. Their sizes and offsets stay zero until JoinMultiPicture
// patches them.
std::string MpfIndexPayload(bool little)
{
    std::string index(kMpfEntriesFromIndex + 32, '\0');
    index[0] = index[1] = little ? 'I' : 'M';
    PutMpf(&index, 2, 42, 2, little);
    PutMpf(&index, 4, 8, 4, little);
    PutMpf(&index, 8, 3, 2, little);
    // MPFVersion "0100", NumberOfImages 2, MPEntry: 32 bytes at the end.
    const uint32_t fields[3][4] = {{0xB000, 7, 4, 0x30313030}, {0xB001, 4, 1, 2},
                                   {0xB002, 7, 32, static_cast<uint32_t>(kMpfEntriesFromIndex)}};
    for (int f = 0; f < 3; ++f) {
        const size_t at = 10 + static_cast<size_t>(f) * 12;
        PutMpf(&index, at, fields[f][0], 2, little);
        PutMpf(&index, at + 2, fields[f][1], 2, little);
        PutMpf(&index, at + 4, fields[f][2], 4, little);
        PutMpf(&index, at + 8, fields[f][3], 4, little);
    }
    PutMpf(&index, kMpfEntriesFromIndex, 0x20030000, 4, little);       // baseline primary image
    PutMpf(&index, kMpfEntriesFromIndex + 16, 0x00020002, 4, little);  // a large thumbnail
    return std::string("MPF\0", 4) + index;
}

size_t FindMpfIndex(const std::string& file)
{
    const std::string id("\xff\xe2", 2);
    for (size_t at = file.find(id); at != std::string::npos; at = file.find(id, at + 1)) {
        // The id follows the two marker bytes and two length bytes, and the index follows the four
        // id bytes, hence at + 8. APP2 segments with another id, such as ICC, are passed over.
        // Zero can mean not found because a real index starts at 8 or later.
        if (file.compare(at + 4, 4, std::string("MPF\0", 4)) == 0)
            return at + 8;
    }
    return 0;
}

bool JoinMultiPicture(std::string* file, const std::string& second, long offsetShift)
{
    const size_t index = FindMpfIndex(*file);
    if (index == 0 || index + kMpfEntriesFromIndex + 32 > file->size())
        return false;
    const bool little = (*file)[index] == 'I';
    const size_t entries = index + kMpfEntriesFromIndex;
    // Both sizes and the offset are patched before the append, while file->size() is still the
    // length of the first picture.
    PutMpf(file, entries + 4, static_cast<uint32_t>(file->size()), 4, little);
    PutMpf(file, entries + 16 + 4, static_cast<uint32_t>(second.size()), 4, little);
    // The offset counts from the index, not from the file start: with 1000 bytes and the index at
    // 30 it is 970. A nonzero offsetShift makes it point elsewhere on purpose.
    PutMpf(file, entries + 16 + 8, static_cast<uint32_t>(static_cast<long>(file->size() - index) + offsetShift), 4,
           little);
    file->append(second);
    return true;
}

bool WriteMultiPictureJpeg(const std::string& path, const Picture& first, const JpegOptions& options,
                           const Picture& second, long offsetShift)
{
    JpegOptions withIndex = options;
    // 0xE2 is APP2, the marker FindMpfIndex searches for. The second picture gets no index and
    // takes only libraryMarkers from the options.
    withIndex.segments.push_back({0xE2, MpfIndexPayload(true)});
    JpegOptions plain;
    plain.libraryMarkers = options.libraryMarkers;
    const std::vector<uint8_t> firstFile = JpegBytes(first, withIndex), secondFile = JpegBytes(second, plain);
    if (firstFile.empty() || secondFile.empty())
        return false;
    std::string file(firstFile.begin(), firstFile.end());
    return JoinMultiPicture(&file, std::string(secondFile.begin(), secondFile.end()), offsetShift) &&
           WriteFileContents(path, std::vector<uint8_t>(file.begin(), file.end()));
}
