// Settings profiles: from a printer's readings, to and from the text of their files.
#include "profile/SettingsProfile.h"

#include "driver/InformationTables.h"
#include "link/FileAccess.h"
#include "profile/Json.h"

#include <cstdio>
#include <sstream>

namespace quillset {

namespace {

// Far more than any profile; a larger file is not one.
constexpr std::size_t MaxProfileBytes = 1 << 20;

// The fields are padded with zeros to a fixed width. ReadHeader takes the result back as plain
// text and doesn't check its form.
std::string TimeText(const WallTime& time) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", time.year, time.month, time.day,
                  time.hour, time.minute, time.second);
    return text;
}

// The type held decides the form, not the setting's kind. A text is in the printer's one-byte
// characters and becomes UTF-8 before it is quoted.
std::string JsonOf(const SettingValue& value) {
    if (const bool* on = std::get_if<bool>(&value))
        return *on ? "true" : "false";
    if (const int* number = std::get_if<int>(&value))
        return std::to_string(*number);
    return JsonString(Latin1ToUtf8(std::get<std::string>(value)));
}

// The same form as ParseJson's errors, so a broken file and a wrong value are told alike.
std::string LineError(int line, const std::string& what) {
    return "line " + std::to_string(line) + ": " + what;
}

// The text of a string member as the printer keeps it.
std::optional<std::string> PrinterText(const JsonValue& value, std::string_view name, std::string& error) {
    // A number keeps its written form in text as well, so without this test 12 would pass for
    // "12".
    if (value.type != JsonValue::Type::String) {
        error = LineError(value.line, "\"" + std::string(name) + "\" must be a text in quotes");
        return std::nullopt;
    }
    std::optional<std::string> text = Utf8ToLatin1(value.text);
    if (!text)
        error = LineError(value.line,
                          "\"" + std::string(name) + "\" holds a character the printer has no code for");
    return text;
}

// "on or off (true or false)", "a whole number from 0-60", "one of: ...", as the file writes them.
std::string TakesText(const SettingDefinition& setting) {
    switch (setting.kind) {
    case SettingKind::Switch:
        return "true or false";
    case SettingKind::Number:
        return "a whole number from " + AllowedText(setting);
    case SettingKind::Choice:
        return "one of: " + AllowedText(setting);
    case SettingKind::Text:
        return "a " + AllowedText(setting) + " in quotes";
    // Handled after the switch, so that the function ends in a return whatever the kind.
    case SettingKind::Address:
        break;
    }
    return "an " + AllowedText(setting) + " in quotes";
}

// Works in two steps: the JSON type alone decides which kind of value is taken, then ValueAllowed
// judges that value against the setting. On failure error holds the reason with the value's line.
std::optional<SettingValue> SettingOf(const SettingDefinition& setting, const JsonValue& value,
                                      std::string& error) {
    std::optional<SettingValue> taken;
    switch (value.type) {
    case JsonValue::Type::Boolean:
        taken = value.boolean;
        break;
    case JsonValue::Type::Number:
        // 12.5 and 1e3 have no integer, and 3000000000 doesn't fit an int. They leave taken empty,
        // and the message below says what the setting takes.
        if (value.integer && *value.integer >= INT32_MIN && *value.integer <= INT32_MAX)
            taken = static_cast<int>(*value.integer);
        break;
    case JsonValue::Type::String: {
        // PrinterText has already put its reason into error, so this returns at once instead of
        // reaching the general message below.
        std::optional<std::string> text = PrinterText(value, setting.name, error);
        if (!text)
            return std::nullopt;
        taken = std::move(*text);
        break;
    }
    default:
        break;
    }
    // Stays empty when nothing was taken, as ValueAllowed isn't called then.
    std::string why;
    if (!taken || !ValueAllowed(setting, *taken, why)) {
        // A value of another kind (null, a list) breaks no rule of the setting's own: say what it takes.
        if (why.empty())
            why = "\"" + std::string(setting.name) + "\" takes " + TakesText(setting);
        error = LineError(value.line, why);
        return std::nullopt;
    }
    return taken;
}

// The family must be known by now, since it decides which names are accepted. The first error ends
// the reading with the earlier settings already in the profile; ParseProfile then gives none of it
// back.
bool ReadSettings(const JsonValue& settings, Family family, SettingsProfile& profile, std::string& error) {
    if (settings.type != JsonValue::Type::Object) {
        error = LineError(settings.line, "\"settings\" must be an object of settings by name");
        return false;
    }
    for (std::size_t i = 0; i < settings.memberNames.size(); ++i) {
        const std::string& name = settings.memberNames[i];
        const JsonValue& value = settings.memberValues[i];
        const SettingDefinition* setting = FindSetting(name);
        if (!setting || !SettingOfFamily(*setting, family)) {
            // A wrong name is told by the name's own line; a wrong value by the line the value
            // starts on, which can be a later one.
            error = LineError(settings.memberLines[i], "\"" + name + "\" is no setting of the " +
                                                           std::string(FamilyKey(family)) + " family");
            return false;
        }
        std::optional<SettingValue> taken = SettingOf(*setting, value, error);
        if (!taken)
            return false;
        // A JsonValue object holds no name twice, so emplace has no earlier value to keep here.
        profile.settings.emplace(name, std::move(*taken));
    }
    return true;
}

// The result points into root and lives no longer than it. A missing member has no line of its
// own, so the line of the whole object is told.
const JsonValue* Required(const JsonValue& root, std::string_view name, JsonValue::Type type,
                          std::string& error) {
    const JsonValue* value = root.Member(name);
    if (!value) {
        error = LineError(root.line, "the profile has no \"" + std::string(name) + "\"");
        return nullptr;
    }
    if (value->type != type) {
        error = LineError(value->line, "\"" + std::string(name) + "\" has a value of the wrong kind");
        return nullptr;
    }
    return value;
}

// Run before the header is read, so a misspelt "modle" is reported as such and not as a missing
// "model". Each name that ProfileText writes has to be in this list, or the program would refuse
// its own files.
bool KnownKeys(const JsonValue& root, std::string& error) {
    static constexpr std::array<std::string_view, 8> Keys{"format",   "version", "family", "model",
                                                          "firmware", "serial",  "read",   "settings"};
    for (std::size_t i = 0; i < root.memberNames.size(); ++i)
        if (std::find(Keys.begin(), Keys.end(), root.memberNames[i]) == Keys.end()) {
            error =
                LineError(root.memberLines[i], "\"" + root.memberNames[i] + "\" is not part of a profile");
            return false;
        }
    return true;
}

// Format and version come first, so a file of another kind or version is refused for that and not
// for some later field. On false the profile may be partly filled.
bool ReadHeader(const JsonValue& root, SettingsProfile& profile, std::string& error) {
    using T = JsonValue::Type;
    const JsonValue* format = Required(root, "format", T::String, error);
    if (!format)
        return false;
    if (format->text != ProfileFormatName) {
        error = LineError(format->line, "this is not a settings profile of this program");
        return false;
    }
    const JsonValue* version = Required(root, "version", T::Number, error);
    if (!version)
        return false;
    // A version written with a fraction or an exponent has no integer, and an empty optional
    // equals no number, so it is refused here too.
    if (version->integer != ProfileFormatVersion) {
        error =
            LineError(version->line, "format version " + version->text + " is not one this program reads (" +
                                         std::to_string(ProfileFormatVersion) + ")");
        return false;
    }
    const JsonValue* family = Required(root, "family", T::String, error);
    if (!family)
        return false;
    const std::optional<Family> familyIndex = FamilyOfKey(family->text);
    if (!familyIndex) {
        error = LineError(family->line, "the family is \"RT-37\" or \"KVD\"");
        return false;
    }
    profile.family = *familyIndex;
    // The three texts are read alike, each through a pointer to its place in the profile.
    // Whichever of Required and PrinterText fails has already set error.
    for (const auto& [name, field] :
         {std::pair{"model", &profile.model}, std::pair{"serial", &profile.serial},
          std::pair{"read", &profile.readAt}}) {
        const JsonValue* value = Required(root, name, T::String, error);
        std::optional<std::string> text = value ? PrinterText(*value, name, error) : std::nullopt;
        if (!text)
            return false;
        *field = std::move(*text);
    }
    const JsonValue* firmware = Required(root, "firmware", T::Number, error);
    if (!firmware)
        return false;
    // The integer is tested for presence before its range: 1.5 has none and is refused just as
    // 1000 is.
    if (!firmware->integer || *firmware->integer < 0 || *firmware->integer > 999) {
        error = LineError(firmware->line, "the firmware version is a number from 0 to 999");
        return false;
    }
    profile.firmware = static_cast<int>(*firmware->integer);
    return true;
}

} // namespace

// The family, model and firmware come from the printer object; the serial number and the time are
// the caller's. Secret settings are left out unless withSecrets is set.
SettingsProfile ProfileOf(const TDPrinter& printer, const SettingReadings& readings,
                          const std::string& serial, bool withSecrets, const WallTime& readAt) {
    SettingsProfile profile;
    profile.family = printer.PrinterFamily();
    profile.model = printer.PrinterName();
    profile.firmware = printer.FirmwareVersion();
    profile.serial = serial;
    profile.readAt = TimeText(readAt);
    for (const auto& [name, value] : readings.values) {
        const SettingDefinition* setting = FindSetting(name);
        // A reading without a definition is skipped, because ReadSettings would refuse its name
        // when the file is read back.
        if (setting && (withSecrets || !setting->secret))
            profile.settings.emplace(name, value);
    }
    return profile;
}

// Gives a phrase for the caller's message when the model names differ in any way, and nothing when
// they are equal. Family and firmware aren't compared.
std::optional<std::string> OtherModel(const SettingsProfile& profile, const TDPrinter& printer) {
    if (profile.model == printer.PrinterName())
        return std::nullopt;
    return "the settings of a " + profile.model + ", and the printer is a " + printer.PrinterName();
}

// Looks at the settings actually held, so it also answers for a profile that was read from a file.
bool HoldsSecrets(const SettingsProfile& profile) {
    for (const auto& entry : profile.settings) {
        const SettingDefinition* setting = FindSetting(entry.first);
        if (setting && setting->secret)
            return true;
    }
    return false;
}

// Names and texts pass through JsonString, so quotes in them can't break the file. The header
// fields come in a fixed order, and ParseProfile can read the result back.
std::string ProfileText(const SettingsProfile& profile) {
    std::string text = "{\n";
    // The comma can always be written, since "settings" follows the last of these fields.
    const auto field = [&text](std::string_view name, const std::string& json) {
        text += "  " + JsonString(name) + ": " + json + ",\n";
    };
    field("format", JsonString(ProfileFormatName));
    field("version", std::to_string(ProfileFormatVersion));
    field("family", JsonString(FamilyKey(profile.family)));
    field("model", JsonString(Latin1ToUtf8(profile.model)));
    field("firmware", std::to_string(profile.firmware));
    field("serial", JsonString(Latin1ToUtf8(profile.serial)));
    field("read", JsonString(Latin1ToUtf8(profile.readAt)));
    text += "  \"settings\": {";
    bool first = true;
    // Goes by the order of the definitions, whatever order the profile keeps, so equal settings
    // give equal files. A setting without a definition isn't written.
    for (const SettingDefinition& setting : SettingDefinitions()) {
        const auto value = profile.settings.find(setting.name);
        if (value == profile.settings.end())
            continue;
        // The separator stands before each entry, because strict JSON allows no comma after the
        // last one.
        text += std::string(first ? "\n" : ",\n") + "    " + JsonString(setting.name) + ": " +
                JsonOf(value->second);
        first = false;
    }
    // Without a single setting the braces close on the same line, as {}.
    text += first ? "}\n}\n" : "\n  }\n}\n";
    return text;
}

// Goes from form to content: JSON, outer object, key names, header, settings. The first failure
// ends it with its reason in error, and no partly read profile is returned.
std::optional<SettingsProfile> ParseProfile(std::string_view text, std::string& error) {
    // Editors on Windows put a byte-order mark in front of UTF-8; it is no part of the JSON.
    constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
    if (text.starts_with(ByteOrderMark))
        text.remove_prefix(ByteOrderMark.size());
    const std::optional<JsonValue> root = ParseJson(text, error);
    if (!root)
        return std::nullopt;
    if (root->type != JsonValue::Type::Object) {
        error = LineError(root->line, "a profile is an object in braces");
        return std::nullopt;
    }
    SettingsProfile profile;
    if (!KnownKeys(*root, error) || !ReadHeader(*root, profile, error))
        return std::nullopt;
    // Looked up without Required, because ReadSettings tests the type itself and has a clearer
    // message for a wrong one.
    const JsonValue* settings = root->Member("settings");
    if (!settings) {
        error = LineError(root->line, "the profile has no \"settings\"");
        return std::nullopt;
    }
    if (!ReadSettings(*settings, profile.family, profile, error))
        return std::nullopt;
    return profile;
}

// The settings themselves decide whether the file is asked to be owner-only, so a caller can't
// forget it for a profile with passwords.
bool WriteProfileFile(const std::string& path, const SettingsProfile& profile, std::string& error) {
    return WriteFileWhole(path, ProfileText(profile), HoldsSecrets(profile), error);
}

std::optional<SettingsProfile> ReadProfileFile(const std::string& path, std::string& error) {
    std::string why;
    const std::optional<std::string> text = ReadRegularFile(path, MaxProfileBytes, why);
    if (!text) {
        // This relies on the wording of ReadRegularFile's reason: if that no longer starts with
        // "larger", its own text is shown instead.
        error = "cannot read " + path + ": " +
                (why.starts_with("larger") ? "too large to be a settings profile" : why);
        return std::nullopt;
    }
    std::optional<SettingsProfile> profile = ParseProfile(*text, error);
    if (!profile)
        error = path + ": " + error;
    return profile;
}

} // namespace quillset
