/*
 * Asks fontconfig for the best match to two generic families and keeps a file path where the match
 * is usable. The configuration is loaded once, serves both lookups and is destroyed here. Failure
 * at any step leaves the path empty.
 */
#include "app/font_files.h"

#include <cstring>

#include <fontconfig/fontconfig.h>

namespace tessaron {

namespace {

std::string match_font_file(FcConfig* config, const char* family)
{
    std::string path;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
    if (pattern == nullptr)
        return path;
    // Both substitutions must come before FcFontMatch, which expects a pattern already completed
    // by the configuration's rules and the defaults.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    if (match != nullptr) {
        FcChar8* file = nullptr;
        FcChar8* format = nullptr;
        int index = 0;
        // The font atlas reads the first face of a TrueType file only.
        const bool truetype = FcPatternGetString(match, FC_FONTFORMAT, 0, &format) == FcResultMatch &&
                              std::strcmp(reinterpret_cast<const char*>(format), "TrueType") == 0;
        // A match without an index counts as the first face.
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch)
            index = 0;
        // The string belongs to the match, so it is copied into path before the match is
        // destroyed.
        if (truetype && index == 0 && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
            path = reinterpret_cast<const char*>(file);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return path;
}

} // namespace

FontFiles find_font_files()
{
    FontFiles files;
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (config == nullptr)
        return files;
    files.proportional = match_font_file(config, "sans-serif");
    files.monospace = match_font_file(config, "monospace");
    FcConfigDestroy(config);
    return files;
}

} // namespace tessaron
