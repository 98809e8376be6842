// The fonts are X11 bitmap fonts read by path with FreeType, never through the desktop's font
// configuration, so that a page prints dot for dot the same on every machine.
#include "paper/Glyphs.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace quillset::paper {

namespace {

struct FaceFile {
    const char* file;
    const char* package; // the Debian package that installs it
    int cellWidth;
    int cellHeight;
    int baselineRow; // the cell row that the font's baseline falls on
    int left;        // where the font's own cell starts inside the printer's
};

// Terminus's 12 x 24 cell holds Latin, Greek, Cyrillic, Hebrew letters and box drawing at one
// size and on one baseline; the 10 x 20 font, set inside the same cell, the few it lacks (the
// Hebrew points). The 9 x 15 font holds all of them for the small cell.
constexpr FaceFile NormalFaces[] = {
    {"ter-u24n_unicode.pcf.gz", "xfonts-terminus", NormalCellWidth, NormalCellHeight, 19, 0},
    {"10x20.pcf.gz", "xfonts-base", NormalCellWidth, NormalCellHeight, 20, 1}};
constexpr FaceFile SmallFaces[] = {{"9x15.pcf.gz", "xfonts-base", SmallCellWidth, SmallCellHeight, 13, 0}};

constexpr char32_t Unprintable = U'?';

// Box drawing and block elements join their neighbours: a line that reaches the edge of the
// font's own cell goes on to the edge of the printer's.
constexpr char32_t FirstJoining = 0x2500;
constexpr char32_t LastJoining = 0x259F;

std::string FontFolder() {
    const char* folder = std::getenv("QUILLSET_FONT_DIR");
    return folder && *folder ? folder : QUILLSET_FONT_DIR;
}

std::string FontPath(const char* file) {
    return FontFolder() + "/" + file;
}

class Fonts {
public:
    Fonts() {
        if (FT_Init_FreeType(&library_) != 0) {
            problem_ = "FreeType cannot start";
            return;
        }
        if (Open(NormalFaces, normal_))
            Open(SmallFaces, small_);
    }
    ~Fonts() {
        for (auto* faces : {&normal_, &small_})
            for (auto& [face, file] : *faces)
                FT_Done_Face(face);
        if (library_)
            FT_Done_FreeType(library_);
    }
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    const std::optional<std::string>& Problem() const { return problem_; }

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
            if (FT_New_Face(library_, FontPath(file.file).c_str(), 0, &face) != 0) {
                problem_ = "the printer's font " + FontPath(file.file) + " cannot be read (it comes with " +
                           file.package + ")";
                return false;
            }
            faces.emplace_back(face, &file);
            if (face->num_fixed_sizes > 0)
                FT_Select_Size(face, 0);
            FT_Select_Charmap(face, FT_ENCODING_UNICODE);
        }
        return true;
    }

    std::optional<Dots> Draw(char32_t character, const Faces& faces) {
        for (const auto& [face, file] : faces) {
            const FT_UInt index = FT_Get_Char_Index(face, character);
            if (index == 0 ||
                FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_MONOCHROME | FT_LOAD_TARGET_MONO) != 0)
                continue;
            Dots cell = CellOf(face->glyph, *file);
            if (character >= FirstJoining && character <= LastJoining && face->num_fixed_sizes > 0)
                JoinEdges(cell, *face, *file);
            return cell;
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

    // The rows and columns between the font's cell and the printer's repeat the font's edge.
    static void JoinEdges(Dots& cell, const FT_FaceRec& face, const FaceFile& file) {
        const int top = file.baselineRow - static_cast<int>(face.size->metrics.ascender >> 6);
        const int bottom = top + face.available_sizes[0].height - 1;
        const int left = file.left;
        const int right = left + face.available_sizes[0].width - 1;
        for (int x = 0; x < cell.Width(); ++x) {
            for (int y = 0; y < top; ++y)
                cell.Set(x, y, cell.At(x, top));
            for (int y = bottom + 1; y < cell.Height(); ++y)
                cell.Set(x, y, cell.At(x, bottom));
        }
        for (int y = 0; y < cell.Height(); ++y) {
            for (int x = 0; x < left; ++x)
                cell.Set(x, y, cell.At(left, y));
            for (int x = right + 1; x < cell.Width(); ++x)
                cell.Set(x, y, cell.At(right, y));
        }
    }

    FT_Library library_ = nullptr;
    Faces normal_;
    Faces small_;
    std::optional<std::string> problem_;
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

std::optional<std::string> FontProblem() {
    return TheFonts().Problem();
}

} // namespace quillset::paper
