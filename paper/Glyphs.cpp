// The fonts are X11 bitmap fonts read by path with FreeType, never through the desktop's font
// configuration, so that a page prints dot for dot the same on every machine.
#include "paper/Glyphs.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace quillset::paper {

namespace {

struct FaceFile {
    const char* file;
    int cellWidth;
    int cellHeight;
    int baselineRow; // the cell row that the font's baseline falls on
    int left;        // where the font's own cell starts inside the printer's
};

// The 12 x 24 font holds Latin-1 only; the 10 x 20 one, set inside the same cell, the rest.
constexpr FaceFile NormalFaces[] = {{"12x24.pcf.gz", NormalCellWidth, NormalCellHeight, 22, 0},
                                    {"10x20.pcf.gz", NormalCellWidth, NormalCellHeight, 20, 1}};
// The font is 15 rows high in a 16-row cell.
constexpr FaceFile SmallFaces[] = {{"9x15.pcf.gz", SmallCellWidth, SmallCellHeight, 13, 0}};

constexpr char32_t Unprintable = U'?';

std::string FontPath(const char* file) {
    return std::string(QUILLSET_FONT_DIR) + "/" + file;
}

// Owns the FreeType library, the open faces and the cells drawn so far. Faces are opened once in
// the constructor and freed in the destructor; copying is deleted because two owners would free
// the same handles.
class Fonts {
public:
    Fonts() {
        if (FT_Init_FreeType(&library_) != 0)
            return;
        // A failure stops the opening there, but faces already in the lists stay usable and are
        // still freed.
        ok_ = Open(NormalFaces, normal_) && Open(SmallFaces, small_);
    }
    ~Fonts() {
        // Faces go before the library, since FT_Done_FreeType also destroys the faces that belong
        // to it.
        for (auto* faces : {&normal_, &small_})
            for (auto& [face, file] : *faces)
                FT_Done_Face(face);
        if (library_)
            FT_Done_FreeType(library_);
    }
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    bool Ok() const { return ok_; }

    Dots Cell(char32_t character, bool smallFont) {
        // The lock covers the drawing as well as the cache, because loading a glyph overwrites the
        // face's single glyph slot.
        const std::lock_guard lock(mutex_);
        const auto key = std::pair(character, smallFont);
        if (const auto cached = cache_.find(key); cached != cache_.end())
            return cached->second;
        // Tries the character, then "?", then a white cell. The result is stored under the
        // character asked for, so the search is not repeated.
        std::optional<Dots> cell = Draw(character, smallFont ? small_ : normal_);
        if (!cell)
            cell = Draw(Unprintable, smallFont ? small_ : normal_);
        if (!cell)
            cell =
                smallFont ? Dots(SmallCellWidth, SmallCellHeight) : Dots(NormalCellWidth, NormalCellHeight);
        return cache_.emplace(key, *cell).first->second;
    }

private:
    using Faces = std::vector<std::pair<FT_Face, const FaceFile*>>;

    template <std::size_t N> bool Open(const FaceFile (&files)[N], Faces& faces) {
        for (const FaceFile& file : files) {
            FT_Face face = nullptr;
            if (FT_New_Face(library_, FontPath(file.file).c_str(), 0, &face) != 0)
                return false;
            // The pointer stays valid because the face tables have static storage.
            faces.emplace_back(face, &file);
            // A bitmap font has fixed sizes, and one must be selected before a glyph can be
            // loaded.
            if (face->num_fixed_sizes > 0)
                FT_Select_Size(face, 0);
            FT_Select_Charmap(face, FT_ENCODING_UNICODE);
        }
        return true;
    }

    std::optional<Dots> Draw(char32_t character, const Faces& faces) {
        for (const auto& [face, file] : faces) {
            const FT_UInt index = FT_Get_Char_Index(face, character);
            // Index 0 means the face has no such character, so the next face is tried; the order
            // of the table is the order of preference.
            if (index == 0 ||
                FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_MONOCHROME | FT_LOAD_TARGET_MONO) != 0)
                continue;
            return CellOf(face->glyph, *file);
        }
        return std::nullopt;
    }

    static Dots CellOf(const FT_GlyphSlot glyph, const FaceFile& file) {
        Dots cell(file.cellWidth, file.cellHeight);
        const FT_Bitmap& bitmap = glyph->bitmap;
        // bitmap_top counts rows up from the baseline: with the baseline on row 22 and a
        // bitmap_top of 16, the glyph starts on row 6.
        const int top = file.baselineRow - glyph->bitmap_top;
        const int left = file.left + glyph->bitmap_left;
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            // The cast keeps the product signed, as pitch is a signed number of bytes per row.
            const unsigned char* bits = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
            for (unsigned column = 0; column < bitmap.width; ++column)
                if (bits[column / 8] & (0x80 >> (column % 8)))
                    cell.Set(left + static_cast<int>(column), top + static_cast<int>(row));
        }
        return cell;
    }

    FT_Library library_ = nullptr;
    Faces normal_;
    Faces small_;
    bool ok_ = false;
    std::mutex mutex_;
    std::map<std::pair<char32_t, bool>, Dots> cache_;
};

Fonts& TheFonts() {
    // Built on the first call, so the font files are not opened before a glyph or FontsAvailable
    // is asked for.
    static Fonts fonts;
    return fonts;
}

} // namespace

Dots Glyph(char32_t character, bool smallFont) {
    return TheFonts().Cell(character, smallFont);
}

bool FontsAvailable() {
    return TheFonts().Ok();
}

} // namespace quillset::paper
