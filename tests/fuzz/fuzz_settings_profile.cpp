// The settings profile files: whatever a file holds is refused with a line or read as a profile,
// and a profile read is written back as a file that reads as the same profile.
#include "FuzzInput.h"
#include "profile/SettingsProfile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    const std::optional<quillset::SettingsProfile> profile =
        quillset::ParseProfile(AsText(data, size), error);
    if (!profile) {
        if (error.rfind("line ", 0) != 0)
            std::abort();
        return 0;
    }
    const std::string text = quillset::ProfileText(*profile);
    const std::optional<quillset::SettingsProfile> again = quillset::ParseProfile(text, error);
    if (!again || again->settings != profile->settings || quillset::ProfileText(*again) != text)
        std::abort();
    return 0;
}
