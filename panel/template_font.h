// Giving a classic dialog template (DLGTEMPLATE and its DLGITEMTEMPLATE
// records) a new font block, on the template's bytes. No Windows header: the
// conversion of an 8-bit face to UTF-16 is the caller's.
//
// Every read is bounded by the template's size and every write by the
// capacity of its buffer; a template that does not parse within its size is
// left as it was.
#pragma once

#include <cstddef>
#include <cstdint>

// DS_SETFONT: the header carries a font block (point size, then the face).
const uint32_t kTemplateSetFont = 0x40;

// The longest face a panel's font block takes, its terminator included.
const size_t kTemplateFaceUnits = 32;

// Spare bytes a copy of a template needs behind its end for any rewrite with
// a face of at most kTemplateFaceUnits units: a whole font block of
// 2 + 2 x 32 bytes inserted where there was none, plus up to 2 bytes of
// padding to realign the control records on a DWORD.
const size_t kTemplateFontSpare = 68;

// Offset of the point size, the first byte after the title: the place of the
// font block. 0 when the menu, class or title does not end within `size`.
size_t FindTemplateFont(const uint8_t* dialogTemplate, size_t size);

// Writes `pointSize` and the face (`faceUnits` UTF-16 units, its terminating
// zero unit the last of them) as the template's font block, moving the
// control records so that the first again starts on a DWORD, and sets
// DS_SETFONT. A template without a font block gets one inserted after its
// title. `size` is the template's length before the rewrite; `capacity` bytes
// are writable from its start. Returns false, having changed nothing, when the
// template does not parse within `size`, the face is not terminated or longer
// than kTemplateFaceUnits, or the result would not fit `capacity`.
bool SetTemplateFont(uint8_t* dialogTemplate, size_t size, size_t capacity,
                     const char16_t* face, size_t faceUnits, uint16_t pointSize);
