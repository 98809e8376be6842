#include "logo/GreyDither.h"

#include <algorithm>
#include <vector>

namespace quillset {

namespace {

constexpr int BlackBelow = 129;
constexpr int White = 255;

// The working values, which the shared errors push past 0..255 until each is clamped.
class ErrorField {
public:
    explicit ErrorField(const GreyPicture& picture)
        : width_(picture.width), height_(picture.height),
          values_(picture.values.begin(), picture.values.end()) {}

    int Take(int x, int y) const { return values_[Index(x, y)]; }

    // A share that falls outside the picture is dropped.
    void Share(int x, int y, int error, int sixteenths) {
        if (x < 0 || x >= width_ || y < 0 || y >= height_)
            return;
        int& value = values_[Index(x, y)];
        value = std::clamp(value + error * sixteenths / 16, 0, White);
    }

private:
    std::size_t Index(int x, int y) const { return static_cast<std::size_t>(y) * width_ + x; }

    int width_;
    int height_;
    std::vector<int> values_;
};

} // namespace

void DitherBottomUp(GreyPicture& picture) {
    ErrorField field(picture);
    for (int y = picture.height - 1; y >= 0; --y) {
        for (int x = 0; x < picture.width; ++x) {
            const int value = field.Take(x, y);
            const bool black = value < BlackBelow;
            const int error = black ? value : value - White;
            picture.At(x, y) = black ? 0 : White;
            field.Share(x + 1, y, error, 7);
            // The next processed row is the one above.
            field.Share(x - 1, y - 1, error, 3);
            field.Share(x, y - 1, error, 5);
            field.Share(x + 1, y - 1, error, 1);
        }
    }
}

} // namespace quillset
