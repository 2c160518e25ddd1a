/*
 * Moves single tag values between libtiff's variable-argument get and set calls and a plain
 * TiffField of tag, type, count and bytes. libtiff's definition of a tag decides the form of the
 * call: text, counted array, pair of SHORTs, single value or fixed array. Reading and writing pick
 * the form by the same tests, so the two must be changed together. The bytes are in libtiff's
 * memory layout, not the file's. The directory functions apply this to whole EXIF and GPS
 * directories and replace the handle's current directory, so a reader has to select its page again
 * and a writer has to call them before setting page tags.
 */
#include "host/imageio/tiff_fields.h"

#include <cstring>

namespace {

// The largest value libtiff hands back by value (a double or a uint64).
const int kMaxScalarBytes = 8;

// Copies the values, since libtiff's pointers belong to the current directory and the field has to
// outlive it. A count of 0 succeeds with empty data, even from a null pointer.
bool Assign(TiffField* field, const void* data, uint32_t count, int valueBytes)
{
    if (count > 0 && !data)
        return false;
    field->count = count;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    field->data.assign(bytes, bytes + static_cast<size_t>(count) * static_cast<size_t>(valueBytes));
    return true;
}

bool GetText(TIFF* tiff, TiffField* field)
{
    const char* text = nullptr;
    if (!TIFFGetField(tiff, field->tag, &text) || !text)
        return false;
    // The NUL is counted and kept, because SetTiffField refuses a text without it: "abc" gives a
    // count of 4.
    return Assign(field, text, static_cast<uint32_t>(std::strlen(text) + 1), 1);
}

// libtiff writes the count through a pointer whose width the definition sets, so the variable
// passed has to be of exactly that width, 16 or 32 bits.
bool GetCounted(TIFF* tiff, const TIFFField* definition, TiffField* field, int valueBytes)
{
    void* data = nullptr;
    if (TIFFFieldSetGetCountSize(definition) == 2) {
        uint16_t count = 0;
        return TIFFGetField(tiff, field->tag, &count, &data) && Assign(field, data, count, valueBytes);
    }
    uint32_t count = 0;
    return TIFFGetField(tiff, field->tag, &count, &data) && Assign(field, data, count, valueBytes);
}

bool GetScalar(TIFF* tiff, TiffField* field, int valueBytes)
{
    // Aligned and sized for the widest value, as libtiff stores through this pointer as the tag's
    // own type.
    alignas(8) uint8_t value[kMaxScalarBytes] = {};
    // The size is tested before the call, so that libtiff cannot write past the buffer.
    return valueBytes <= kMaxScalarBytes && TIFFGetField(tiff, field->tag, value)
        && Assign(field, value, 1, valueBytes);
}

// The page tags libtiff holds in fields of its own as two SHORTs, passed
// one by one; every other fixed pair (a custom value such as an EXIF
// directory's) goes by pointer.
bool IsShortPair(const TIFFField* definition)
{
    const uint32_t tag = TIFFFieldTag(definition);
    return (tag == TIFFTAG_PAGENUMBER || tag == TIFFTAG_HALFTONEHINTS) && TIFFFieldDataType(definition) == TIFF_SHORT;
}

// libtiff holds one value for the samples of a pixel (MinSampleValue,
// MaxSampleValue) and writes it for each.
bool IsPerSampleScalar(const TIFFField* definition)
{
    return TIFFFieldReadCount(definition) == TIFF_SPP && !TIFFFieldPassCount(definition);
}

bool GetPair(TIFF* tiff, TiffField* field)
{
    uint16_t pair[2] = {0, 0};
    return TIFFGetField(tiff, field->tag, &pair[0], &pair[1]) && Assign(field, pair, 2, sizeof pair[0]);
}

// libtiff returns only a pointer here; the length comes from the definition, so six 4-byte values
// copy 24 bytes.
bool GetFixedArray(TIFF* tiff, TiffField* field, int count, int valueBytes)
{
    void* data = nullptr;
    return TIFFGetField(tiff, field->tag, &data) && Assign(field, data, static_cast<uint32_t>(count), valueBytes);
}

// Copied out because the byte vector promises no type to read through; `field.data` has to hold at
// least sizeof(T) bytes.
template <typename T> T ValueOf(const TiffField& field)
{
    T value{};
    std::memcpy(&value, field.data.data(), sizeof value);
    return value;
}

// A single value goes through the variable arguments promoted as C does it.
bool SetScalar(TIFF* tiff, const TiffField& field, int valueBytes)
{
    if (field.data.size() != static_cast<size_t>(valueBytes))
        return false;
    switch (field.type) {
    case TIFF_BYTE:
    case TIFF_UNDEFINED: return TIFFSetField(tiff, field.tag, static_cast<int>(ValueOf<uint8_t>(field)));
    case TIFF_SBYTE: return TIFFSetField(tiff, field.tag, static_cast<int>(ValueOf<int8_t>(field)));
    case TIFF_SHORT: return TIFFSetField(tiff, field.tag, static_cast<int>(ValueOf<uint16_t>(field)));
    case TIFF_SSHORT: return TIFFSetField(tiff, field.tag, static_cast<int>(ValueOf<int16_t>(field)));
    case TIFF_LONG: return TIFFSetField(tiff, field.tag, ValueOf<uint32_t>(field));
    case TIFF_SLONG: return TIFFSetField(tiff, field.tag, ValueOf<int32_t>(field));
    case TIFF_LONG8: return TIFFSetField(tiff, field.tag, ValueOf<uint64_t>(field));
    case TIFF_SLONG8: return TIFFSetField(tiff, field.tag, ValueOf<int64_t>(field));
    case TIFF_RATIONAL:
    case TIFF_SRATIONAL:
    case TIFF_FLOAT:
    case TIFF_DOUBLE:
        // libtiff may hold these types as float or as double; the value size tells which. Either
        // way a double is what passes through the variable arguments.
        if (valueBytes == 8)
            return TIFFSetField(tiff, field.tag, ValueOf<double>(field));
        return TIFFSetField(tiff, field.tag, static_cast<double>(ValueOf<float>(field)));
    default: return false;  // offsets (IFD, IFD8) point into the input, not the output
    }
}

// A field libtiff has no definition of (a maker's private tag) is defined
// as libtiff defines those it reads: any count of the file's type.
const TIFFField* DefineKeptField(TIFF* tiff, const TiffField& field)
{
    // Static, so that the name outlives this call: the definition stays with the handle.
    static char kName[] = "KeptField";
    // TIFF_VARIABLE2 with the pass-count flag means a 32-bit count and a pointer, even for a
    // single value, so SetTiffField takes its counted branch for such a tag.
    TIFFFieldInfo info = {field.tag, TIFF_VARIABLE2, TIFF_VARIABLE2, static_cast<TIFFDataType>(field.type),
                          FIELD_CUSTOM, 1, 1, kName};
    if (TIFFMergeFieldInfo(tiff, &info, 1) != 0)
        return nullptr;
    return TIFFFieldWithTag(tiff, field.tag);
}

// The types a directory entry can be written as.
bool IsWritableType(uint16_t type)
{
    return (type >= TIFF_BYTE && type <= TIFF_DOUBLE) || type == TIFF_LONG8 || type == TIFF_SLONG8;
}

} // namespace

bool GetTiffField(TIFF* tiff, uint32_t tag, TiffField* field)
{
    const TIFFField* definition = TIFFFieldWithTag(tiff, tag);
    if (!definition)
        return false;
    field->tag = tag;
    // The type is the definition's, which can differ from the one the file's entry was stored
    // with.
    field->type = static_cast<uint16_t>(TIFFFieldDataType(definition));
    const int valueBytes = TIFFFieldSetGetSize(definition);
    if (valueBytes <= 0)
        return false;
    // Text comes first because its definition often has a variable, negative count, which the
    // count tests at the end would refuse.
    if (field->type == TIFF_ASCII && !TIFFFieldPassCount(definition))
        return GetText(tiff, field);
    if (TIFFFieldPassCount(definition))
        return GetCounted(tiff, definition, field, valueBytes);
    // Has to precede the fixed arrays: with a count of 2 the pair would go there, and libtiff
    // would be given one pointer where it expects two.
    if (IsShortPair(definition))
        return GetPair(tiff, field);
    if (IsPerSampleScalar(definition))
        return GetScalar(tiff, field, valueBytes);
    const int count = TIFFFieldReadCount(definition);
    if (count == 1)
        return GetScalar(tiff, field, valueBytes);
    return count > 1 && GetFixedArray(tiff, field, count, valueBytes);
}

bool SetTiffField(TIFF* tiff, const TiffField& field)
{
    if (!IsWritableType(field.type) || field.count == 0)
        return false;
    // TIFFFindField returns null quietly for an unknown tag, where TIFFFieldWithTag would also
    // report an error.
    const TIFFField* definition = TIFFFindField(tiff, field.tag, TIFF_ANY);
    if (!definition)
        definition = DefineKeptField(tiff, field);
    if (!definition || TIFFFieldDataType(definition) != field.type)
        return false;
    if (IsShortPair(definition)) {
        uint16_t pair[2] = {0, 0};
        if (field.count != 2 || field.data.size() != sizeof pair)
            return false;
        std::memcpy(pair, field.data.data(), sizeof pair);
        return TIFFSetField(tiff, field.tag, static_cast<int>(pair[0]), static_cast<int>(pair[1]));
    }
    const int valueBytes = TIFFFieldSetGetSize(definition);
    // libtiff is not told how many bytes the pointer leads to, so the size has to match exactly:
    // three 8-byte values need 24 bytes.
    if (valueBytes <= 0 || field.data.size() != static_cast<size_t>(field.count) * static_cast<size_t>(valueBytes))
        return false;
    if (field.type == TIFF_ASCII && !TIFFFieldPassCount(definition)) {
        if (field.data.empty() || field.data.back() != 0)
            return false;
        return TIFFSetField(tiff, field.tag, reinterpret_cast<const char*>(field.data.data()));
    }
    if (TIFFFieldPassCount(definition)) {
        // A 16-bit count would wrap beyond 65535, 70000 becoming 4464, so a longer field is
        // refused.
        if (TIFFFieldSetGetCountSize(definition) == 2)
            return field.count <= 0xFFFF
                && TIFFSetField(tiff, field.tag, static_cast<int>(field.count), field.data.data());
        return TIFFSetField(tiff, field.tag, field.count, field.data.data());
    }
    const int count = TIFFFieldReadCount(definition);
    if (count == 1 || IsPerSampleScalar(definition))
        return field.count == 1 && SetScalar(tiff, field, valueBytes);
    return count > 1 && field.count == static_cast<uint32_t>(count) && TIFFSetField(tiff, field.tag, field.data.data());
}

// Appends to `fields` without clearing it, and leaves the private directory current.
bool ReadPrivateDirectory(TIFF* tiff, TiffPrivateDirectory kind, uint64_t offset, std::vector<TiffField>* fields)
{
    const int read = kind == TiffPrivateDirectory::Exif ? TIFFReadEXIFDirectory(tiff, offset)
                                                        : TIFFReadGPSDirectory(tiff, offset);
    if (!read)
        return false;
    const int count = TIFFGetTagListCount(tiff);
    for (int i = 0; i < count; ++i) {
        TiffField field;
        if (GetTiffField(tiff, TIFFGetTagListEntry(tiff, i), &field) && field.type != TIFF_IFD
            && field.type != TIFF_IFD8)
            fields->push_back(std::move(field));
    }
    return true;
}

bool WritePrivateDirectory(TIFF* tiff, TiffPrivateDirectory kind, const std::vector<TiffField>& fields,
                           uint64_t* offset)
{
    *offset = 0;
    // The create calls return 0 on success, while TIFFWriteCustomDirectory returns nonzero.
    const int created
        = kind == TiffPrivateDirectory::Exif ? TIFFCreateEXIFDirectory(tiff) : TIFFCreateGPSDirectory(tiff);
    bool written = created == 0;
    if (written) {
        for (const TiffField& field : fields)
            SetTiffField(tiff, field);
        written = TIFFWriteCustomDirectory(tiff, offset) != 0;
    }
    // Done after a failure too, so that the private directory's values and tag definitions do not
    // carry over into the next page.
    TIFFFreeDirectory(tiff);
    TIFFCreateDirectory(tiff);
    return written;
}
