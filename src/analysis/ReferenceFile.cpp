/*
 * Turns a curve of levels into XML text and back. Writing goes through toText and then an atomic
 * file write; saveCache first looks at what is already on the path. Reading from a file or a
 * string ends in read, which walks the entries in document order with one grid index and builds a
 * separate result, so a failure leaves the caller's data alone. When a grid point was skipped, the
 * finished curve passes through repairOddPoints before it is returned.
 */
#include "analysis/ReferenceFile.h"

#include "analysis/MonotoneCubic.h"
#include "core/NumberText.h"

#include <cerrno>
#include <cmath>
#include <sys/stat.h>
#include <vector>

namespace
{
const juce::String invalidFormat ("Invalid file format");

// The pointer is borrowed, not copied: a caller's own array must hold numPoints values and stay
// alive during the call.
const double* gridOrDefault (const double* gridFrequencies)
{
    return gridFrequencies != nullptr ? gridFrequencies : LearnGrid::shared().getFrequencies().data();
}

ReferenceFile::LoadResult failure (const juce::String& message)
{
    ReferenceFile::LoadResult result;
    result.error = message;
    return result;
}

enum class NumberReading
{
    number,
    noNumber,
    notFinite
};

// Text that starts with no number reads as 0; a number that is not finite ("nan", "inf" or one
// beyond the range of a double) makes the file unreadable.
NumberReading readAttributeNumber (const juce::String& text, double& out)
{
    if (NumberText::readLeadingDouble (text, out))
        return NumberReading::number;

    // Set here so that the caller gets 0 whatever the failed read left behind.
    out = 0.0;
    auto rest = text.trimStart();

    // One sign is dropped so that "-inf" and "+nan" are recognised below.
    if (rest.startsWithChar ('+') || rest.startsWithChar ('-'))
        rest = rest.substring (1);

    if (rest.startsWithIgnoreCase ("nan") || rest.startsWithIgnoreCase ("inf"))
        return NumberReading::notFinite;

    // readLeadingDouble refuses digits only when their value overflows.
    const auto first = rest[0];
    // "1e999" and ".5e999" start a number and so count as not finite, while "abc" or a lone "." is
    // no number and reads as 0.
    const bool startsNumber = juce::CharacterFunctions::isDigit (first)
                              || (first == '.' && juce::CharacterFunctions::isDigit (rest[1]));
    return startsNumber ? NumberReading::notFinite : NumberReading::noNumber;
}

// A file with exactly one missing point: every odd point is re-made by monotone cubic
// interpolation over ln f through the even points, so a missing odd point gets a plausible level
// and the curve stays smooth around it. A missing even point stays at -200 dB.
void repairOddPoints (std::array<double, ReferenceFile::numPoints>& levels, const double* grid)
{
    const auto& knots = ReferenceFile::getRepairFrequencies();
    const size_t numKnots = knots.size();
    std::vector<double> x (numKnots), y (numKnots), tangents;

    for (size_t k = 0; k < numKnots; ++k)
    {
        x[k] = std::log (knots[k]);
        // Knot k is grid point 2k, so the last knot, 31, is point 62.
        y[k] = levels[2 * k];
    }

    computeMonotoneTangents (x, y, tangents);

    for (int i = 1; i < ReferenceFile::numPoints; i += 2)
    {
        // Odd point i lies between knots i / 2 and i / 2 + 1: point 5 gives s = 2, the knots at
        // points 4 and 6. The limit keeps s + 1 a valid knot.
        const size_t s = (size_t) juce::jmin (i / 2, (int) numKnots - 2);
        const double h = x[s + 1] - x[s];
        const double d = std::log (grid[i]) - x[s];
        levels[(size_t) i] = evaluateCubicHermite (y[s], y[s + 1], tangents[s], tangents[s + 1], h, d);
    }
}
} // namespace

const std::array<double, ReferenceFile::numPoints / 2 + 1>& ReferenceFile::getRepairFrequencies()
{
    // Built once, on the first call, so the returned reference stays valid for later callers.
    static const auto table = []
    {
        std::array<double, numPoints / 2 + 1> frequencies {};
        const auto& grid = LearnGrid::shared();

        for (size_t k = 0; k < frequencies.size(); ++k)
        {
            const double exact = grid.getFrequency ((int) (2 * k));
            frequencies[k] = exact;
            // The trip through the file's number text gives the value a reader of the file sees:
            // 1234.5678 becomes 1234.57.
            NumberText::readLeadingDouble (NumberText::formatGeneral (exact), frequencies[k]);
        }

        return frequencies;
    }();

    return table;
}

juce::String ReferenceFile::toText (const double* levels, const double* gridFrequencies, bool asCache)
{
    const double* grid = gridOrDefault (gridFrequencies);
    juce::XmlElement root (rootTag);
    if (asCache)
        root.setAttribute (cacheAttribute, "yes");

    for (int i = 0; i < numPoints; ++i)
    {
        // One bad value discards the whole document; save and saveCache take the empty text as
        // failure and write nothing.
        if (! std::isfinite (levels[i]) || ! std::isfinite (grid[i]))
            return {};

        auto* entry = root.createNewChildElement (entryTag);
        entry->setAttribute (frequencyAttribute, NumberText::formatGeneral (grid[i]));
        entry->setAttribute (valueAttribute, NumberText::formatGeneral (levels[i]));
    }

    juce::XmlElement::TextFormat format;
    format.customEncoding = "UTF-8";
    format.lineWrapLength = 255;
    format.newLineChars = "\r\n";
    return root.toString (format);
}

// Unlike saveCache, this does not ask what is on the path before replacing it.
bool ReferenceFile::save (const juce::File& file, const double* levels, const double* gridFrequencies)
{
    if (file.getFullPathName().isEmpty() || levels == nullptr)
        return false;

    const auto text = toText (levels, gridFrequencies);
    return text.isNotEmpty() && SafeXml::writeFileAtomically (file, text, maxFileBytes);
}

namespace
{
/** What lstat says is at the path, without following a link. */
enum class PathKind { none, regular, other };

PathKind pathKind (const juce::File& file)
{
    struct stat info {};
    // Only a missing path counts as free. Other errors, such as a folder that may not be searched,
    // give other, which makes saveCache refuse.
    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return errno == ENOENT ? PathKind::none : PathKind::other;
    return S_ISREG (info.st_mode) ? PathKind::regular : PathKind::other;
}
} // namespace

// stat follows links where pathKind does not, so load accepts a link to a regular file but
// saveCache will not write over one.
bool ReferenceFile::isRegularFile (const juce::File& file)
{
    struct stat info {};
    return file.getFullPathName().isNotEmpty() && ::stat (file.getFullPathName().toRawUTF8(), &info) == 0
           && S_ISREG (info.st_mode);
}

bool ReferenceFile::isCacheFile (const juce::File& file)
{
    // The kind is checked before parsing, so a pipe or device is not opened here.
    if (file.getFullPathName().isEmpty() || pathKind (file) != PathKind::regular)
        return false;

    // A file that is too large, too deeply nested or not XML gives null, and so counts as the
    // user's own.
    const auto root = SafeXml::parseFile (file, maxFileBytes, maxNestingDepth);
    return root != nullptr && root->getTagName().equalsIgnoreCase (rootTag)
           && root->getStringAttribute (cacheAttribute) == "yes";
}

bool ReferenceFile::saveCache (const juce::File& file, const double* levels, const double* gridFrequencies)
{
    if (file.getFullPathName().isEmpty() || levels == nullptr)
        return false;

    const auto kind = pathKind (file);
    // Nothing there, or a regular file with the cache mark, goes on to the write; a regular file
    // without the mark is kept.
    if (kind == PathKind::other || (kind == PathKind::regular && ! isCacheFile (file)))
        return false;

    const auto text = toText (levels, gridFrequencies, true);
    return text.isNotEmpty() && SafeXml::writeFileAtomically (file, text, maxFileBytes);
}

ReferenceFile::LoadResult ReferenceFile::load (const juce::File& file, const double* gridFrequencies)
{
    // The regular-file test comes first, before anything opens the path.
    if (! isRegularFile (file) || ! file.hasReadAccess())
        return failure ("File doesn't exist");

    auto root = SafeXml::parseFile (file, maxFileBytes, maxNestingDepth);

    if (root == nullptr)
        return failure (invalidFormat);

    return read (*root, gridFrequencies);
}

ReferenceFile::LoadResult ReferenceFile::parse (const juce::String& text, const double* gridFrequencies)
{
    auto root = SafeXml::parse (text, maxFileBytes, maxNestingDepth);

    if (root == nullptr)
        return failure (invalidFormat);

    return read (*root, gridFrequencies);
}

ReferenceFile::LoadResult ReferenceFile::read (const juce::XmlElement& root, const double* gridFrequencies)
{
    if (! root.getTagName().equalsIgnoreCase (rootTag))
        return failure (invalidFormat);

    const double* grid = gridOrDefault (gridFrequencies);
    LoadResult result;
    // Filled in advance, so points that get no entry keep this level: a file with 10 entries
    // leaves points 10 to 62 at -200 dB.
    result.curve.levels.fill (missingLevelDb);

    int j = 0; // the next grid point to fill
    bool gap = false;

    for (auto* entry : root.getChildIterator())
    {
        // Other children, "entry" in another letter case included, are not points.
        if (entry->getTagName() != entryTag)
            continue;

        if (! entry->hasAttribute (frequencyAttribute) || ! entry->hasAttribute (valueAttribute))
            return failure ("No frequency/value attributes");

        double f = 0.0, v = 0.0;

        // Text without a number passes as 0: a value of "abc" becomes 0 dB, while such a frequency
        // must still match the grid.
        if (readAttributeNumber (entry->getStringAttribute (frequencyAttribute), f) == NumberReading::notFinite
            || readAttributeNumber (entry->getStringAttribute (valueAttribute), v) == NumberReading::notFinite)
            return failure (invalidFormat);

        // Runs after the finite check, so it only limits real numbers: 1000 becomes 200.
        v = juce::jlimit (missingLevelDb, maxLevelDb, v);

        // One missing point is allowed: an entry that belongs to the point after the next one
        // marks the next one missing and then fills its own.
        if (std::abs (f - grid[j]) > frequencyTolerance)
        {
            // The test on j keeps grid[j + 1] inside the grid. With j = 3 and an entry at grid[4],
            // level 3 stays at -200, the entry fills level 4 and j moves on to 5.
            if (j < numPoints - 1 && std::abs (f - grid[j + 1]) < frequencyTolerance)
            {
                gap = true;
                ++j;
            }
            else
            {
                // Points are numbered from 1 in the message, so j = 0 is reported as point #1.
                return failure ("Frequency value of " + NumberText::formatGeneral (grid[j])
                                + " expected for point #" + juce::String (j + 1));
            }
        }

        result.curve.levels[(size_t) j] = v;

        // Stopping here keeps grid[j] in range; entries after the last point are ignored, not
        // checked.
        if (++j == numPoints)
            break;
    }

    // A mismatch has already returned, so j is 0 only when the root holds no Entry at all.
    if (j == 0)
        return failure (invalidFormat);

    // Has to wait until the loop ends, because the interpolation uses the even levels of the whole
    // curve.
    if (gap)
        repairOddPoints (result.curve.levels, grid);

    // Set only here, so every earlier return leaves ok false.
    result.ok = true;
    result.repaired = gap;
    return result;
}
