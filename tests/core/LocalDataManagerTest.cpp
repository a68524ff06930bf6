// The local-data package: what an export writes, what an import accepts and refuses, and that a
// refused or failed operation leaves the maker folder exactly as it was.

#include "core/LocalDataManager.h"

#include "ScopedConfigFolder.h"
#include "support/Sanitizers.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <algorithm>
#include <map>
#include <cstdio>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
/** Everything under a folder, without following links: relative path to "file:" + content,
    "folder" or "link:" + target. */
std::map<juce::String, juce::String> snapshot (const juce::File& folder)
{
    // Values begin with the kind of entry, so comparing two of these maps with == shows an added,
    // lost, changed or retyped entry. Dates and permissions are not recorded, so a change in those
    // goes unnoticed.
    std::map<juce::String, juce::String> found;

    for (const auto& child : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
    {
        const auto name = child.getFileName();

        // The link test has to come first: isDirectory() follows links, so a link to a folder
        // would otherwise count as a folder, and the recursion below would walk out of the tree,
        // or round in circles if the link pointed upwards.
        if (child.isSymbolicLink())
        {
            found[name] = "link:" + child.getNativeLinkedTarget();
        }
        else if (child.isDirectory())
        {
            found[name] = "folder";

            // The recursive call returns paths relative to the child, so its name goes in front:
            // "Presets/Bright Vocal.preset" found inside "Ferrowin" becomes
            // "Ferrowin/Presets/Bright Vocal.preset".
            for (const auto& [path, what] : snapshot (child))
                found[name + "/" + path] = what;
        }
        else
        {
            // Base64 lets arbitrary bytes live in a juce::String. JUCE's MemoryBlock uses its own
            // variant, so a test that expects a content has to build it with the same
            // toBase64Encoding() call.
            juce::MemoryBlock content;
            child.loadFileAsData (content);
            found[name] = "file:" + content.toBase64Encoding();
        }
    }

    return found;
}

// Makes the parent folders as well. An ASSERT in here ends only this helper and marks the test as
// failed; the test itself runs on. The POSIX call of the same name is reached as ::write.
void write (const juce::File& file, const juce::String& text)
{
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (file.replaceWithText (text));
}

// Takes its arguments in the order of ::symlink: what is pointed at first, the link to be made
// second. The target need not exist, but the folder of the link must.
void link (const juce::File& target, const juce::File& linkFile)
{
    ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), linkFile.getFullPathName().toRawUTF8()), 0);
}

/** Entries for a package made by hand: name and content, stored or deflated. */
struct Entry
{
    // Written into the archive as it stands, including names such as "../x". A trailing slash, as
    // in "global.conf/", makes a folder entry.
    juce::String name;
    juce::MemoryBlock content;
    // A zlib level: 0 stores the bytes as they are, 9 deflates as tightly as possible.
    int compression = 0;
};

// getNumBytesAsUTF8() leaves out the terminating null, so the entry holds exactly the text. The
// compression stays at its default of 0, stored.
Entry textEntry (const juce::String& name, const juce::String& text)
{
    return { name, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()) };
}

// Keeps the order of the entries and does not merge repeated names, so a test can build an archive
// with two "global.conf" entries, and headerOffsets().back() belongs to the last one in the list.
juce::MemoryBlock zipOf (const std::vector<Entry>& entries)
{
    juce::ZipFile::Builder builder;

    // The builder takes ownership of the stream. With false the stream only refers to
    // entry.content instead of copying it, so the entries must stay alive until writeToStream()
    // has read them; the reference parameter sees to that.
    for (const auto& entry : entries)
        builder.addEntry (new juce::MemoryInputStream (entry.content, false), entry.compression, entry.name, juce::Time::getCurrentTime());

    juce::MemoryOutputStream out;
    EXPECT_TRUE (builder.writeToStream (out, nullptr));
    return out.getMemoryBlock();
}

/** Offsets of every local and central header in a package that Builder wrote. */
std::vector<size_t> headerOffsets (const juce::MemoryBlock& zip, juce::uint32 signature)
{
    std::vector<size_t> found;
    const auto* bytes = static_cast<const char*> (zip.getData());

    // Looks at each byte position, because headers have no fixed alignment. A content that
    // happened to hold the signature would be counted too, so the entries built here must not
    // contain it. Writing the bound as i + 4 <= size avoids the wrap-around that size - 4 would
    // give for fewer than four bytes.
    for (size_t i = 0; i + 4 <= zip.getSize(); ++i)
        if (juce::ByteOrder::littleEndianInt (bytes + i) == signature)
            found.push_back (i);

    return found;
}

/** Makes the last entry's headers claim a smaller unpacked size than its data really gives. */
void understateSizes (juce::MemoryBlock& zip, juce::uint32 claimed)
{
    const auto littleEndian = juce::ByteOrder::swapIfBigEndian (claimed);
    auto* bytes = static_cast<char*> (zip.getData());

    // The unpacked size is at byte 22 of a local header and at byte 24 of a central one. Both are
    // changed, so the two headers agree with each other and it is the data that contradicts them.
    // back() needs at least one entry in the archive.
    std::memcpy (bytes + headerOffsets (zip, 0x04034b50).back() + 22, &littleEndian, 4);
    std::memcpy (bytes + headerOffsets (zip, 0x02014b50).back() + 24, &littleEndian, 4);
}

/** Replaces the bytes of a name in both headers of every entry that carries it (same length). */
void renameEntry (juce::MemoryBlock& zip, const std::string& from, const std::string& to)
{
    auto* bytes = static_cast<char*> (zip.getData());

    // The name starts at byte 30 of a local header and at byte 46 of a central one. Only
    // from.size() bytes are compared, so a longer name that begins with the same bytes would be
    // changed as well. An equal length is required because the length fields and whatever follows
    // the name stay where they are.
    for (const auto& [signature, nameAt] : { std::pair<juce::uint32, size_t> { 0x04034b50, 30 }, { 0x02014b50, 46 } })
        for (auto offset : headerOffsets (zip, signature))
            if (std::memcmp (bytes + offset + nameAt, from.data(), from.size()) == 0)
                std::memcpy (bytes + offset + nameAt, to.data(), to.size());
}

/** Flips one bit in the stored data of the entry of this name. */
void flipDataBit (juce::MemoryBlock& zip, const std::string& name)
{
    auto* bytes = static_cast<char*> (zip.getData());

    for (auto offset : headerOffsets (zip, 0x04034b50))
    {
        // The length of the name is at byte 26 of a local header and the length of the extra field
        // at byte 28; the data follows both. Comparing the length as well as the bytes makes this
        // an exact match, unlike the prefix match in renameEntry().
        const auto nameSize = (size_t) juce::ByteOrder::littleEndianShort (bytes + offset + 26);

        if (nameSize == name.size() && std::memcmp (bytes + offset + 30, name.data(), nameSize) == 0)
        {
            // Hits the second byte of the data. For a stored "global.conf" without an extra field
            // that is offset + 30 + 11 + 0 + 1, the "S" of "<Sarnivo", which becomes "R". The
            // checksum in the headers stays as it was and so no longer matches.
            bytes[offset + 30 + nameSize + juce::ByteOrder::littleEndianShort (bytes + offset + 28) + 1] ^= 0x01;
            return;
        }
    }

    // Reached when no entry has the name: a misspelt name would otherwise leave the package intact
    // without a word.
    FAIL() << name;
}

/** A file under a name given as bytes (any bytes the file system takes), its folders made first. */
void writeRaw (const juce::File& folder, const std::string& relative, const std::string& content = "x")
{
    // The path stays a byte string down to ::open, so a name such as "bad\xff", which is no valid
    // UTF-8, reaches the file system unchanged.
    auto path = folder.getFullPathName().toStdString();

    for (size_t start = 0;;)
    {
        // Adds one component per pass. For ".../x" the first pass finds the slash at 3, adds
        // "/..." and makes that folder; the second starts at 4, finds no slash, adds "/x" and
        // leaves the loop with the path of the file. The result of ::mkdir is not looked at, since
        // the folder may already be there.
        const auto slash = relative.find ('/', start);
        path += "/" + relative.substr (start, slash - start);

        if (slash == std::string::npos)
            break;

        ::mkdir (path.c_str(), 0755);
        start = slash + 1;
    }

    // A folder that could not be made above shows up here, as a failed open.
    const auto descriptor = ::open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE (descriptor, 0) << path;
    ASSERT_EQ (::write (descriptor, content.data(), content.size()), (ssize_t) content.size());
    ::close (descriptor);
}

// GoogleTest builds a new fixture for each test, so a test starts without a maker folder and calls
// makeMakerFolder() if it needs one.
class LocalDataTest : public ::testing::Test
{
public:
    LocalDataTest() : folders (LocalDataFolders::current()) {}

    /** A maker folder as the products leave it: settings, presets in a subfolder, a hidden file and
        an empty folder. */
    void makeMakerFolder()
    {
        // sliderMode is 1 here and 0 in validEntries, which lets a test tell the folder's own
        // global.conf from the imported one.
        write (folders.maker.getChildFile ("global.conf"), "<Sarnivo sliderMode=\"1\"/>");
        write (folders.maker.getChildFile ("Ferrowin.conf"), "<Sarnivo><ui_scale scale=\"1.25\"/></Sarnivo>");
        write (folders.maker.getChildFile ("Ferrowin/Presets/Bright Vocal.preset"), "bright");
        write (folders.maker.getChildFile (".hidden"), "hidden");
        ASSERT_TRUE (folders.maker.getChildFile ("Empty").createDirectory().wasOk());
    }

    // Puts the package beside the maker folder, inside config.getFolder(), and overwrites an
    // earlier one of the same name. A test that compares snapshots of that whole folder must
    // therefore take the package into both or delete it before the second.
    juce::File packageFile (const juce::MemoryBlock& zip, const juce::String& name = "package.zip")
    {
        const auto file = config.getFolder().getChildFile (name);
        EXPECT_TRUE (file.replaceWithData (zip.getData(), zip.getSize()));
        return file;
    }

    // Must stay declared before folders: members are built in the order of declaration, and
    // current() is to be evaluated with the test's configuration folder already in place.
    ScopedConfigFolder config;
    LocalDataFolders folders;
};

// Index 0 is the global.conf a package must have, index 1 an ordinary file in subfolders. Tests of
// refusals usually combine index 0 with one bad entry, so that a missing global.conf cannot be the
// reason for the refusal.
const std::vector<Entry> validEntries = { textEntry ("global.conf", "<Sarnivo sliderMode=\"0\"/>"),
                                          textEntry ("Ferrowin/Presets/Dark.preset", "dark") };
} // namespace

//==============================================================================
TEST (LocalDataPackageNames, UnsafeNamesAreFound)
{
    struct Case
    {
        juce::String name;
        bool safe;
    };

    // A tilde counts only at the start, and dots only where a component has nothing else: "a/~b"
    // and "a..." pass, "~" and "a/.../" do not. A component may have 255 characters but not 256.
    // "abcdefg/" repeated 130 times has short components and a permitted trailing slash, so it is
    // its 1040 characters in total that are refused.
    const Case cases[] = {
        { "global.conf", true },
        { "Ferrowin/Presets/a b.preset", true },
        { ".hidden", true },
        { "Folder/", true },
        { juce::CharPointer_UTF8 ("Ünïcode/Prèset"), true },
        { "", false },
        { "/etc/passwd", false },
        { "~/.profile", false },
        { "~", false },
        { "a/~b", true },
        { "C:evil", false },
        { "c:/evil", false },
        { "..", false },
        { "../x", false },
        { "a/../../x", false },
        { "a/..", false },
        { "a\\b", false },
        { "..\\x", false },
        { "a//b", false },
        { "./a", false },
        { "a/./b", false },
        { "a\nb", false },
        { "...", false },
        { ".../x", false },
        { "a/..../b", false },
        { "a/.../", false },
        { "...a", true },
        { "a...", true },
        { "..a/b..", true },
        { juce::String::repeatedString ("a", 256), false },
        { juce::String::repeatedString ("a", 255), true },
        { juce::String::repeatedString ("abcdefg/", 130), false },
    };

    // findNameFault() returns the reason for a refusal as text, so an empty result means that the
    // name is accepted.
    for (const auto& c : cases)
        EXPECT_EQ (LocalDataPackage::findNameFault (c.name).isEmpty(), c.safe) << c.name;

    // Stored bytes are checked as UTF-8 before anything walks them as characters.
    const std::pair<std::string, bool> rawCases[] = {
        { "caf\xc3\xa9.preset", true },  { "caf\xc3.preset", false }, { "\xc3\x28", false },     { "\xc0\x80", false },
        { "\xed\xa0\x80", false },       { "a\xff", false },          { std::string ("a\0b", 3), false }, { "x/\xe2\x82", false },
    };

    // This overload takes a length, so the null inside "a\0b" is seen and does not end the name
    // early. Among the refused are a lead byte without its continuation (\xc3 before a dot), an
    // overlong null (\xc0\x80) and a surrogate (\xed\xa0\x80). The failure message prints hex
    // because such bytes may not be printable.
    for (const auto& [name, safe] : rawCases)
        EXPECT_EQ (LocalDataPackage::findNameFault (name.data(), name.size()).isEmpty(), safe) << juce::String::toHexString (name.data(), (int) name.size());
}

//==============================================================================
TEST_F (LocalDataTest, RefusedPackagesLeaveTheMakerFolderByteForByteUnchanged)
{
    makeMakerFolder();
    // With an earlier copy in place, the comparison below also catches a refused import that
    // touches the copy.
    write (folders.old.getChildFile ("earlier.txt"), "from an earlier import");

    const auto outside = config.getFolder().getChildFile ("outside.txt");
    write (outside, "outside");
    const auto linkInPackage = config.getFolder().getChildFile ("link-source");
    link (outside, linkInPackage);

    // One byte over 65 MiB, so it exceeds the 64 MiB allowed for unpacked data. Deflated zeros
    // shrink to a tiny fraction of that, so the package itself stays far below the limit for its
    // own size.
    juce::MemoryBlock zeros (65 * 1024 * 1024 + 1, true);

    // zipOf() works from streams and cannot express a link. addFile() sees that the file is a
    // symbolic link and records it as one.
    juce::ZipFile::Builder linkBuilder;
    linkBuilder.addEntry (new juce::MemoryInputStream (validEntries[0].content, false), 0, "global.conf", juce::Time::getCurrentTime());
    linkBuilder.addFile (linkInPackage, 0, "settings.conf");
    juce::MemoryOutputStream linkZip;
    ASSERT_TRUE (linkBuilder.writeToStream (linkZip, nullptr));

    // Declares 1000 bytes but unpacks to more than 65 MiB. Adding up the declared sizes would let
    // it through, so the refusal has to come from comparing them with the real data.
    auto lyingBomb = zipOf ({ validEntries[0], { "bomb.bin", zeros, 9 } });
    understateSizes (lyingBomb, 1000);

    // The same contradiction at a harmless size: 5000 bytes where the headers declare 10. No total
    // limit is near, so only the comparison of sizes can refuse it.
    auto lyingSmall = zipOf ({ validEntries[0], textEntry ("more.txt", juce::String::repeatedString ("x", 5000)) });
    understateSizes (lyingSmall, 10);

    // With global.conf this makes 1001 entries, one more than the 1000 allowed.
    std::vector<Entry> tooMany { validEntries[0] };
    for (int i = 0; i < 1000; ++i)
        tooMany.push_back (textEntry ("f" + juce::String (i), "x"));

    const juce::String invalid = "Invalid local data package";

    auto flippedStored = zipOf (validEntries);
    flipDataBit (flippedStored, "global.conf");

    // The damaged byte now belongs to the deflate stream, so either the unpacking or the checksum
    // may notice it. The case below therefore expects just the entry's name in the reason, not a
    // particular fault.
    auto flippedDeflated = zipOf ({ { "global.conf", juce::MemoryBlock ("<Sarnivo sliderMode=\"0\"/>", 26), 9 } });
    flipDataBit (flippedDeflated, "global.conf");

    // The bytes are put in after the archive is built, since the entry's name passes through a
    // juce::String, which holds text. "ab" and \xc3\x28 are both two bytes long, as renameEntry()
    // needs.
    auto notUtf8 = zipOf ({ validEntries[0], textEntry ("ab.preset", "x") });
    renameEntry (notUtf8, "ab.preset", "\xc3\x28.preset");

    // \xc0\xae is the dot, 0x2E, spread over two bytes. A lenient decoder would read it as ".", so
    // the name has to be refused as bytes before it is treated as characters.
    auto overlong = zipOf ({ validEntries[0], textEntry ("ab", "x") });
    renameEntry (overlong, "ab", "\xc0\xae");

    struct Case
    {
        const char* what;
        juce::MemoryBlock zip;
        // Needs to be just a part of outcome.reason: enough to show that the package was refused
        // for the intended fault and not for another one met earlier.
        const char* reason;
    };

    const Case cases[] = {
        { "no ZIP archive", juce::MemoryBlock ("not a zip", 9), "no end record" },
        { "empty archive", zipOf ({}), "no entries" },
        { "no global.conf", zipOf ({ validEntries[1] }), "global.conf" },
        { "global.conf in a subfolder", zipOf ({ textEntry ("Sarnivo/global.conf", "x"), validEntries[1] }), "global.conf" },
        { "global.conf as a folder", zipOf ({ textEntry ("global.conf/", ""), validEntries[1] }), "global.conf" },
        { "parent folder entry", zipOf ({ validEntries[0], textEntry ("../x", "escaped") }), "parent folder" },
        { "absolute entry", zipOf ({ validEntries[0], textEntry (config.getFolder().getChildFile ("abs").getFullPathName(), "abs") }), "absolute" },
        { "home folder entry", zipOf ({ validEntries[0], textEntry ("~/ferrowin-local-data-escape", "escaped") }), "absolute" },
        { "drive letter", zipOf ({ validEntries[0], textEntry ("C:x", "x") }), "drive letter" },
        { "backslash", zipOf ({ validEntries[0], textEntry ("..\\x", "x") }), "backslash" },
        { "name of dots", zipOf ({ validEntries[0], textEntry ("...", "x") }), "only of dots: ..." },
        { "folder of dots", zipOf ({ validEntries[0], textEntry (".../x", "x") }), "only of dots: .../x" },
        { "name not UTF-8", notUtf8, "UTF-8: \\xC3(.preset" },
        { "overlong UTF-8 for a dot", overlong, "UTF-8" },
        { "link entry", linkZip.getMemoryBlock(), "link" },
        { "repeated name", zipOf ({ validEntries[0], textEntry ("global.conf", "again") }), "repeated name: global.conf" },
        { "over 1000 entries", zipOf (tooMany), "too many entries" },
        { "deflate bomb over 64 MiB", zipOf ({ validEntries[0], { "bomb.bin", zeros, 9 } }), "too large" },
        { "deflate bomb with understated sizes", lyingBomb, "size" },
        { "more data than declared", lyingSmall, "size" },
        { "one flipped byte, stored", flippedStored, "checksum mismatch: global.conf" },
        { "one flipped byte, deflated", flippedDeflated, "global.conf" },
    };

    // Taken once everything above has been written but before the first package file, and of the
    // whole configuration folder, so a file unpacked beside the maker folder is noticed too.
    const auto before = snapshot (config.getFolder());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The package lies inside the folder that is compared, which is why it is deleted again
        // before the snapshot at the end of the pass.
        const auto package = packageFile (c.zip);
        const auto outcome = importLocalData (folders, package);

        EXPECT_FALSE (outcome.succeeded);
        EXPECT_EQ (outcome.title, invalid);
        EXPECT_EQ (outcome.message,
                   "The file doesn't appear to be a valid local data package. Only packages created via the export function can be imported.");
        EXPECT_TRUE (outcome.reason.contains (c.reason)) << outcome.reason;
        EXPECT_FALSE (folders.temp.exists());
        package.deleteFile();
        EXPECT_TRUE (snapshot (config.getFolder()) == before);
    }

    EXPECT_FALSE (config.getFolder().getChildFile ("x").exists());
    EXPECT_FALSE (config.getFolder().getChildFile ("abs").exists());
    // The snapshots cover config.getFolder() alone. juce::File expands "~" to the home folder, so
    // an entry unpacked there needs a check of its own.
    EXPECT_FALSE (juce::File ("~/ferrowin-local-data-escape").exists());
    EXPECT_EQ (outside.loadFileAsString(), "outside");

    // A package that cannot be opened at all is refused the same way.
    EXPECT_EQ (importLocalData (folders, config.getFolder().getChildFile ("missing.zip")).title, invalid);
    EXPECT_TRUE (snapshot (config.getFolder()) == before);
}

TEST_F (LocalDataTest, ExportWritesStoredRelativeEntriesOfRegularFilesOnly)
{
    makeMakerFolder();

    // Links are not followed, whatever they point at; the destination inside the folder is left out.
    const auto outsideFolder = config.getFolder().getChildFile ("outside");
    write (outsideFolder.getChildFile ("secret.txt"), "secret");
    link (outsideFolder, folders.maker.getChildFile ("linked folder"));
    link (outsideFolder.getChildFile ("secret.txt"), folders.maker.getChildFile ("linked.txt"));
    // The destination lies in the folder being exported and already exists, so an export that
    // listed the folder carelessly would pack its own older version.
    const auto destination = folders.maker.getChildFile ("backup.zip");
    write (destination, "an older export");

    const auto outcome = exportLocalData (folders, destination);
    ASSERT_TRUE (outcome.succeeded) << outcome.message;
    EXPECT_EQ (outcome.title, "Local data export complete");
    EXPECT_EQ (outcome.message, "The local data package has been exported.");

    juce::ZipFile archive (destination);
    juce::StringArray names;

    for (int i = 0; i < archive.getNumEntries(); ++i)
    {
        names.add (archive.getEntry (i)->filename);
        EXPECT_FALSE (archive.getEntry (i)->isSymbolicLink);
    }

    // A case-sensitive sort gives a fixed order whatever order the export used: "." comes before
    // "F", and "F" before "g". "Ferrowin.conf" precedes "Ferrowin/Presets/..." because "." is 0x2E
    // and "/" is 0x2F. The empty folder of makeMakerFolder() has no entry in the list.
    names.sort (false);
    EXPECT_EQ (names, juce::StringArray ({ ".hidden", "Ferrowin.conf", "Ferrowin/Presets/Bright Vocal.preset", "global.conf" }));

    // Every entry stored: method 0 in each local header.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (destination.loadFileAsData (bytes));
    // Four signatures for the four names above: this confirms that the scan found just the real
    // headers before their fields are read.
    const auto locals = headerOffsets (bytes, 0x04034b50);
    ASSERT_EQ (locals.size(), 4u);

    for (auto offset : locals)
        EXPECT_EQ (juce::ByteOrder::littleEndianShort (static_cast<const char*> (bytes.getData()) + offset + 8), 0);
}

TEST_F (LocalDataTest, ExportRoundTripRestoresEveryFile)
{
    makeMakerFolder();
    const auto package = config.getFolder().getChildFile ("export.zip");
    ASSERT_TRUE (exportLocalData (folders, package).succeeded);

    auto expected = snapshot (folders.maker);
    expected.erase ("Empty"); // a package holds files only
    // With the folder gone, the files found later can only have come from the package. It also
    // takes the import through the case where there is no current folder to copy.
    ASSERT_TRUE (deleteLocalData (folders).succeeded);

    const auto outcome = importLocalData (folders, package);
    EXPECT_TRUE (outcome.succeeded) << outcome.message;
    EXPECT_EQ (outcome.title, "Local data import complete");
    EXPECT_EQ (outcome.message, "The local data package has been imported.");
    EXPECT_TRUE (snapshot (folders.maker) == expected);
    EXPECT_FALSE (folders.old.exists()) << "nothing to keep when there was no folder";
    EXPECT_FALSE (folders.temp.exists());
}

TEST_F (LocalDataTest, ImportReplacesTheWholeFolderAndKeepsAVerifiedCopy)
{
    makeMakerFolder();
    const auto first = snapshot (folders.maker);

    ASSERT_TRUE (importLocalData (folders, packageFile (zipOf (validEntries))).succeeded);

    // The four keys are "global.conf", "Ferrowin", "Ferrowin/Presets" and
    // "Ferrowin/Presets/Dark.preset". "Bright Vocal.preset" would make a fifth if the import
    // merged the folders instead of replacing the old one.
    const auto imported = snapshot (folders.maker);
    EXPECT_EQ (imported.size(), 4u) << "two files and their folders, nothing of the old folder";
    EXPECT_EQ (imported.at ("global.conf"), "file:" + validEntries[0].content.toBase64Encoding());
    EXPECT_TRUE (snapshot (folders.old) == first);

    // A second import adds the folder as it was to the copy; what it does not replace stays.
    write (folders.maker.getChildFile ("global.conf"), "changed");
    ASSERT_TRUE (importLocalData (folders, packageFile (zipOf ({ textEntry ("global.conf", "third") }))).succeeded);

    // Builds the expected copy in the order in which it grew: the first folder, over it the one
    // from the first import, then the edit made by hand. So "Bright Vocal.preset" and
    // "Dark.preset" are both there, while global.conf, present in each, has the latest text,
    // "changed".
    auto expectedOld = first;
    for (const auto& [path, what] : imported)
        expectedOld[path] = what;
    expectedOld["global.conf"] = "file:" + juce::MemoryBlock ("changed", 7).toBase64Encoding();

    EXPECT_TRUE (snapshot (folders.old) == expectedOld);
    EXPECT_EQ (folders.maker.getChildFile ("global.conf").loadFileAsString(), "third");
    EXPECT_FALSE (juce::File (folders.old.getFullPathName() + ".new").exists());
}

TEST_F (LocalDataTest, AStaleTemporaryFolderIsEmptiedFirstAndRemoved)
{
    makeMakerFolder();

    // Left by an interrupted import, with a link that must not lead the clean-up out of it.
    const auto outside = config.getFolder().getChildFile ("outside");
    write (outside.getChildFile ("keep.txt"), "keep");
    write (folders.temp.getChildFile ("half-unpacked.conf"), "stale");
    // If the clean-up went through this link, keep.txt would be deleted; if the import took the
    // stale folder over, "escape" would turn up in the maker folder. The checks below cover both.
    link (outside, folders.temp.getChildFile ("escape"));

    ASSERT_TRUE (importLocalData (folders, packageFile (zipOf (validEntries))).succeeded);

    EXPECT_FALSE (folders.maker.getChildFile ("half-unpacked.conf").exists());
    EXPECT_FALSE (folders.maker.getChildFile ("escape").exists());
    EXPECT_FALSE (folders.temp.exists());
    EXPECT_EQ (outside.getChildFile ("keep.txt").loadFileAsString(), "keep");

    // An export removes one as well.
    write (folders.temp.getChildFile ("stale.conf"), "stale");
    ASSERT_TRUE (exportLocalData (folders, config.getFolder().getChildFile ("out.zip")).succeeded);
    EXPECT_FALSE (folders.temp.exists());
}

TEST_F (LocalDataTest, ExportWithoutGlobalConfOrWithAnUnwritableDestination)
{
    const auto destination = config.getFolder().getChildFile ("out.zip");
    // makeMakerFolder() has not run yet, so there is no global.conf, which is what the export
    // takes as the sign of local data.
    auto outcome = exportLocalData (folders, destination);
    EXPECT_EQ (outcome.title, "Can't find local data");
    EXPECT_EQ (outcome.message, "Error: Invalid local data structure.");
    EXPECT_FALSE (destination.exists());

    makeMakerFolder();

    // A destination that cannot be written is reported, and no partial file stays.
    const auto missingFolder = config.getFolder().getChildFile ("no such folder/out.zip");
    outcome = exportLocalData (folders, missingFolder);
    EXPECT_FALSE (outcome.succeeded);
    EXPECT_EQ (outcome.title, "Local data export failed");
    EXPECT_TRUE (outcome.message.contains (missingFolder.getFullPathName()));
    // The export must not make the missing folder on its own account.
    EXPECT_FALSE (missingFolder.getParentDirectory().exists());

    // A folder has the very name of the destination. It must neither be replaced nor lose its
    // content.
    const auto folderInTheWay = config.getFolder().getChildFile ("folder.zip");
    write (folderInTheWay.getChildFile ("inside.txt"), "inside");
    // Counts the entries directly in the folder, so a temporary file left beside the destination
    // after the failure would raise the number.
    const auto siblingsBefore = config.getFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories);
    EXPECT_FALSE (exportLocalData (folders, folderInTheWay).succeeded);
    EXPECT_EQ (folderInTheWay.getChildFile ("inside.txt").loadFileAsString(), "inside");
    EXPECT_EQ (config.getFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), siblingsBefore);
}

TEST_F (LocalDataTest, ExportAndImportFailCleanlyWithoutWriteAccess)
{
    // The superuser is not held back by permission bits, so the chmod calls below would have no
    // effect and the operations would succeed.
    if (! testenv::writePermissionsApply())
        GTEST_SKIP() << "the superuser writes anywhere";

    makeMakerFolder();
    // Has to be written before the configuration folder is locked further down, because it is
    // stored in that folder; it is then part of both snapshots.
    const auto package = packageFile (zipOf (validEntries));

    // An export into a folder that cannot be written fails and leaves nothing there.
    const auto locked = config.getFolder().getChildFile ("locked");
    ASSERT_TRUE (locked.createDirectory().wasOk());
    ASSERT_EQ (::chmod (locked.getFullPathName().toRawUTF8(), 0555), 0);
    const auto exported = exportLocalData (folders, locked.getChildFile ("out.zip"));
    // Write access comes back before the results are checked, so that the folder can be cleaned up
    // even if a check fails.
    ASSERT_EQ (::chmod (locked.getFullPathName().toRawUTF8(), 0755), 0);
    EXPECT_FALSE (exported.succeeded);
    EXPECT_EQ (exported.title, "Local data export failed");
    EXPECT_EQ (locked.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

    // An import where the maker folder cannot be replaced fails and changes nothing.
    const auto before = snapshot (config.getFolder());
    // Locks the parent and not the maker folder itself. The files inside could still be written,
    // but the folder cannot be renamed and nothing can be made beside it, so the import has no way
    // to swap the folders.
    ASSERT_EQ (::chmod (config.getFolder().getFullPathName().toRawUTF8(), 0555), 0);
    const auto imported = importLocalData (folders, package);
    ASSERT_EQ (::chmod (config.getFolder().getFullPathName().toRawUTF8(), 0755), 0);
    EXPECT_FALSE (imported.succeeded);
    EXPECT_TRUE (snapshot (config.getFolder()) == before);
    EXPECT_FALSE (folders.temp.exists());
}

TEST_F (LocalDataTest, DeleteRemovesTheFolderAndItsCopyWithoutFollowingLinks)
{
    // Without a folder there is nothing to fail.
    auto outcome = deleteLocalData (folders);
    EXPECT_TRUE (outcome.succeeded);
    EXPECT_EQ (outcome.title, "Local data deleted");
    EXPECT_EQ (outcome.message, "Local data has been deleted.");

    makeMakerFolder();
    write (folders.old.getChildFile ("global.conf"), "old");
    const auto outside = config.getFolder().getChildFile ("outside");
    write (outside.getChildFile ("keep.txt"), "keep");
    link (outside, folders.maker.getChildFile ("linked"));

    // Removing the maker folder has to remove "linked" as an entry. Following it would delete
    // keep.txt, which lies outside.
    EXPECT_TRUE (deleteLocalData (folders).succeeded);
    EXPECT_FALSE (folders.maker.exists());
    EXPECT_FALSE (folders.old.exists());
    EXPECT_EQ (outside.getChildFile ("keep.txt").loadFileAsString(), "keep");

    // A maker folder that is a link: the link goes, what it points at stays.
    link (outside, folders.maker);
    EXPECT_TRUE (deleteLocalData (folders).succeeded);
    // Asks about the entry itself; exists() would follow a link and so tell about what it points
    // at.
    EXPECT_FALSE (folders.maker.isSymbolicLink());
    EXPECT_EQ (outside.getChildFile ("keep.txt").loadFileAsString(), "keep");
}

TEST_F (LocalDataTest, AFailedBackupStopsTheImportBeforeAnythingIsReplaced)
{
    makeMakerFolder();
    // Kept.preset occurs in the earlier copy but not in the maker folder, so a copy that was
    // rebuilt or cleared by the failed import would show in the comparison.
    write (folders.old.getChildFile ("global.conf"), "from an earlier import");
    write (folders.old.getChildFile ("Ferrowin/Presets/Kept.preset"), "kept");
    const auto oldBefore = snapshot (folders.old);

    // A file whose path fits under the maker folder but not, four characters longer, under
    // "Sarnivo.old": its copy cannot be made, whoever runs the test.
    auto deep = folders.maker;

    // Linux limits a path to 4096 bytes including the terminating null, that is 4095 usable ones.
    // Each pass adds 201 characters and the loop ends at 3842 or more, so from a short start the
    // path has 3842 to 4042 characters. That leaves 49 to 249 for the file's name, below the usual
    // limit of 255 for one component.
    while (deep.getFullPathName().length() < 4092 - 250)
        deep = deep.getChildFile (juce::String::repeatedString ("d", 200));

    const auto longName = juce::String::repeatedString ("f", 4092 - deep.getFullPathName().length() - 1);
    ASSERT_TRUE (deep.createDirectory().wasOk());
    {
        // Written in place: a replacement through a temporary name would not fit either.
        juce::FileOutputStream out (deep.getChildFile (longName));
        ASSERT_TRUE (out.openedOk());
        out << "deep";
    }
    // Confirms the arithmetic: 4092 characters still fit, and the same file under a folder name
    // four longer needs 4096, one more than can be used.
    ASSERT_EQ (deep.getChildFile (longName).getFullPathName().length(), 4092);

    const auto before = snapshot (folders.maker);
    const auto outcome = importLocalData (folders, packageFile (zipOf (validEntries)));

    EXPECT_FALSE (outcome.succeeded);
    EXPECT_EQ (outcome.title, "Local data import failed");
    EXPECT_EQ (outcome.message, "The current local data could not be copied to \"Sarnivo.old\". Nothing has been changed.");
    EXPECT_TRUE (snapshot (folders.maker) == before);
    EXPECT_TRUE (snapshot (folders.old) == oldBefore) << "the earlier copy is untouched";
    EXPECT_FALSE (folders.temp.exists());
    // A copy begun under the ".new" name must not stay behind either.
    EXPECT_FALSE (juce::File (folders.old.getFullPathName() + ".new").exists());
}

TEST (LocalDataFullDiskTest, ABackupThatDoesNotFitLeavesTheEarlierOneAndTheFreeSpace)
{
    // A small file system of its own: a tmpfs mounted in a private mount namespace of a forked
    // child, which only the superuser may make. The child reports through its exit status.
    if (::geteuid() != 0)
        GTEST_SKIP() << "Mounting a small file system needs the superuser.";

    ScopedConfigFolder config;
    const auto mountPoint = config.getFolder().getChildFile ("small");
    ASSERT_TRUE (mountPoint.createDirectory().wasOk());
    const auto zip = zipOf (validEntries);
    const auto package = config.getFolder().getChildFile ("package.zip");
    ASSERT_TRUE (package.replaceWithData (zip.getData(), zip.getSize()));

    // Differs from the codes 1 to 7 used by the child's checks, so the parent can tell "not
    // possible here" from a failure.
    constexpr int cannotMount = 77;
    // Empties the output buffers first; otherwise the child would get a copy of text still waiting
    // in them and could print it a second time.
    std::fflush (nullptr);
    const auto child = ::fork();
    ASSERT_GE (child, 0);

    // GoogleTest's assertions would record their failures in the child's memory, where the parent
    // cannot see them. The child therefore uses plain comparisons and exit codes.
    if (child == 0)
    {
        const auto where = mountPoint.getFullPathName().toStdString();

        // unshare() gives the child its own mount table, and marking everything from "/" downwards
        // as private keeps the new mount from spreading back to the parent. The tmpfs disappears
        // together with the namespace when the child ends, so nothing has to be unmounted.
        if (::unshare (CLONE_NEWNS) != 0 || ::mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount ("tmpfs", where.c_str(), "tmpfs", 0, "size=4m") != 0)
            std::_Exit (cannotMount);

        // std::_Exit runs no destructors and no exit handlers, so the child does not clean up the
        // configuration folder that the parent still uses. It does not flush either, hence the
        // explicit fflush.
        const auto fail = [] (int code, const char* what)
        {
            std::fprintf (stderr, "%s\n", what);
            std::fflush (stderr);
            std::_Exit (code);
        };

        // 3 MiB in use: the maker folder's 2.1 MiB do not fit beside it a second time.
        const auto folders = LocalDataFolders::in (mountPoint);
        // Three of these blocks make 2100 KiB, and the earlier copy adds 1024 KiB. Of the 4096 KiB
        // about 970 remain: enough for one more block but not for two, so a copy that simply
        // started would run out of space part of the way through.
        const std::string block (700 * 1024, 'm');
        folders.maker.getChildFile ("Ferrowin").createDirectory();
        folders.old.getChildFile ("Ferrowin").createDirectory();

        if (! folders.maker.getChildFile ("global.conf").replaceWithText ("<Sarnivo sliderMode=\"1\"/>")
            || ! folders.old.getChildFile ("global.conf").replaceWithText ("from an earlier import")
            || ! folders.old.getChildFile ("Ferrowin/earlier.bin").replaceWithText (juce::String (std::string (1024 * 1024, 'o'))))
            fail (1, "setting up");

        for (const auto* name : { "Ferrowin/a.bin", "Ferrowin/b.bin", "Ferrowin/c.bin" })
            if (! folders.maker.getChildFile (name).replaceWithText (juce::String (block)))
                fail (1, "setting up");

        const auto oldBefore = snapshot (folders.old);
        const auto makerBefore = snapshot (folders.maker);
        // f_bfree counts free blocks and f_ffree free inodes. No other process writes to this
        // private file system, so the figures before and after can be compared for equality, and a
        // forgotten file shows up even if it is empty.
        struct statvfs before, after;
        ::statvfs (where.c_str(), &before);

        const auto outcome = importLocalData (folders, package);
        ::statvfs (where.c_str(), &after);

        if (outcome.succeeded)
            fail (2, "the import succeeded");
        if (snapshot (folders.old) != oldBefore)
            fail (3, "the earlier backup changed");
        if (snapshot (folders.maker) != makerBefore)
            fail (4, "the maker folder changed");
        if (after.f_bfree != before.f_bfree || after.f_ffree != before.f_ffree)
            fail (5, "the free space is not as before");
        if (folders.temp.exists() || juce::File (folders.old.getFullPathName() + ".new").exists())
            fail (6, "a temporary folder was left");
        // fullText() gives the message, a blank line and then the reason. On a mismatch the actual
        // text is printed, as the exit code alone would not show the difference.
        if (outcome.fullText() != "The current local data could not be copied to \"Sarnivo.old\". Nothing has been changed.\n\n"
                                  "There is not enough free disk space for the copy.")
            fail (7, outcome.fullText().toRawUTF8());

        std::_Exit (0);
    }

    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    // False if a signal ended the child, in which case there is no exit status to read.
    ASSERT_TRUE (WIFEXITED (status));

    if (WEXITSTATUS (status) == cannotMount)
        GTEST_SKIP() << "No tmpfs could be mounted here.";

    EXPECT_EQ (WEXITSTATUS (status), 0);
}

TEST (LocalDataDeathTest, TheBackupOfALargeFileIsCopiedWithoutHoldingItInMemory)
{
    // The maker folder may hold any file; its copy into "Sarnivo.old" must not need memory of its
    // size. The import runs in a forked child (which shares the folders) with its address space
    // limited to less than the file's size.
#if FERROWIN_ANY_SANITIZER
    GTEST_SKIP() << "The sanitizers' shadow memory does not fit under an address-space limit.";
#endif

    ScopedConfigFolder config;
    const auto folders = LocalDataFolders::current();
    write (folders.maker.getChildFile ("global.conf"), "<Sarnivo sliderMode=\"1\"/>");
    const auto large = folders.maker.getChildFile ("large.bin");
    // Three times the 16 MiB of extra address space granted below, so loading the file whole has
    // to fail. ftruncate() makes it sparse, so it takes hardly any disk space, and the three bytes
    // at its very end show later that the copy reached that far.
    constexpr off_t largeBytes = 48 * 1024 * 1024;
    {
        const auto descriptor = ::open (large.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE (descriptor, 0);
        ASSERT_EQ (::ftruncate (descriptor, largeBytes), 0);
        ASSERT_EQ (::pwrite (descriptor, "end", 3, largeBytes - 3), 3);
        ::close (descriptor);
    }

    const auto package = config.getFolder().getChildFile ("package.zip");
    const auto zip = zipOf (validEntries);
    ASSERT_TRUE (package.replaceWithData (zip.getData(), zip.getSize()));

    const auto importWithLimitedMemory = [&]
        {
            // The first number in statm is the size of the whole address space in pages, the same
            // quantity that RLIMIT_AS limits.
            long pages = 0;

            if (auto* statm = std::fopen ("/proc/self/statm", "r"))
            {
                if (std::fscanf (statm, "%ld", &pages) != 1)
                    pages = 0;
                std::fclose (statm);
            }

            const auto headroom = (rlim_t) (16 * 1024 * 1024);
            // The limit is what the process already occupies plus the headroom: 50000 pages of
            // 4096 bytes would give 204800000 + 16777216 = 221577216 bytes. Setting a fixed limit
            // instead could fall below what is in use and make even small allocations fail.
            const struct rlimit limit { (rlim_t) pages * (rlim_t) ::sysconf (_SC_PAGESIZE) + headroom,
                                        (rlim_t) pages * (rlim_t) ::sysconf (_SC_PAGESIZE) + headroom };

            // Exit code 2 means that the limit could not be set and 3 that the import failed, so
            // neither passes for the expected 0. std::exit does not destroy local objects, so the
            // child leaves the test's folders to the parent.
            if (pages == 0 || ::setrlimit (RLIMIT_AS, &limit) != 0)
                std::exit (2);

            const auto outcome = importLocalData (folders, package);
            std::exit (outcome.succeeded ? 0 : 3);
        };

    // The "fast" style forks at this point and runs the statement right away, with the folders
    // already prepared. The "threadsafe" style would run the test again from its start in a new
    // process.
    GTEST_FLAG_SET (death_test_style, "fast");
    EXPECT_EXIT (importWithLimitedMemory(), ::testing::ExitedWithCode (0), "");

    // The child's memory is gone, so its work is judged by what it left on disk: the size of the
    // copy and its last three bytes.
    const auto copy = folders.old.getChildFile ("large.bin");
    EXPECT_EQ (copy.getSize(), (juce::int64) largeBytes);
    juce::FileInputStream in (copy);
    ASSERT_TRUE (in.openedOk() && in.setPosition (largeBytes - 3));
    EXPECT_EQ (in.readString(), "end");
}

//==============================================================================
TEST_F (LocalDataTest, OnlyARegularFileWithAnEndRecordWithinTheLimitIsOpened)
{
    makeMakerFolder();
    const auto before = snapshot (folders.maker);
    const auto valid = packageFile (zipOf (validEntries), "valid.zip");

    // Opening a pipe for reading blocks while it has no writer, and this one has none. An import
    // that opened the file before finding out what it is would hang the test here.
    const auto pipe = config.getFolder().getChildFile ("pipe.zip");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto linked = config.getFolder().getChildFile ("linked.zip");
    link (valid, linked);

    // Sparse: neither takes the disk space it claims; the large one would take the memory.
    const auto sparse = [this] (const char* name, juce::int64 size)
    {
        // truncate() extends the empty file to the wanted size without writing data; the gap reads
        // as zeros, so there is no end record to be found.
        const auto file = config.getFolder().getChildFile (name);
        EXPECT_TRUE (file.create().wasOk());
        EXPECT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t) size), 0);
        return file;
    };

    struct Case
    {
        const char* what;
        juce::File package;
        const char* reason;
    };

    // The link points at the very package that is accepted at the end of the test, so being a link
    // is its one fault. The last three cases separate two checks: a file over 68 MiB is refused
    // for its size, while one of 60 MiB passes that check and is refused for want of an end
    // record.
    const Case cases[] = {
        { "pipe", pipe, "no regular file" },
        { "link to a package", linked, "no regular file" },
        { "folder", config.getFolder(), "no regular file" },
        { "device", juce::File ("/dev/zero"), "no regular file" },
        { "3 GiB without an end record", sparse ("large.zip", 3LL * 1024 * 1024 * 1024), "larger than a package may be (68 MiB)" },
        { "just over the limit", sparse ("over.zip", LocalDataPackage::maxPackageBytes + 1), "larger" },
        { "60 MiB without an end record", sparse ("zeros.zip", 60LL * 1024 * 1024), "no end record" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto outcome = importLocalData (folders, c.package);
        EXPECT_EQ (outcome.title, "Invalid local data package");
        EXPECT_TRUE (outcome.reason.contains (c.reason)) << outcome.reason;
        EXPECT_TRUE (snapshot (folders.maker) == before);
        EXPECT_FALSE (folders.old.exists());
        EXPECT_FALSE (folders.temp.exists());
    }

    // The counterpart to the cases above: the same bytes that were refused through the link are
    // accepted as a regular file.
    EXPECT_TRUE (importLocalData (folders, valid).succeeded);
}

TEST_F (LocalDataTest, APackageKeptInsideTheFoldersIsReadBeforeTheyChange)
{
    makeMakerFolder();
    const auto zip = zipOf (validEntries);

    // An import empties the first of these folders at its start and replaces the second, so in
    // both passes the package file vanishes during the import. It can succeed only if the contents
    // were read beforehand.
    for (const auto* folder : { &folders.temp, &folders.maker })
    {
        SCOPED_TRACE (folder->getFileName());
        // Serves to create the folder, since the temporary one does not exist yet; the next step
        // replaces the empty file with the package.
        write (folder->getChildFile ("backup.zip"), {});
        ASSERT_TRUE (folder->getChildFile ("backup.zip").replaceWithData (zip.getData(), zip.getSize()));

        const auto outcome = importLocalData (folders, folder->getChildFile ("backup.zip"));
        EXPECT_TRUE (outcome.succeeded) << outcome.reason;
        EXPECT_EQ (folders.maker.getChildFile ("global.conf").loadFileAsString(), "<Sarnivo sliderMode=\"0\"/>");
        EXPECT_FALSE (folders.temp.exists());
    }
}

TEST_F (LocalDataTest, NamesOfDotsInTheFolderAreCopiedAndDeleted)
{
    makeMakerFolder();
    // Covers a file made only of dots, a folder made only of dots with a file inside, and a byte
    // that is not valid UTF-8. A package could carry none of them, but the copy of the maker
    // folder has to.
    writeRaw (folders.maker, "....", "dots");
    writeRaw (folders.maker, ".../x", "inside dots");
    writeRaw (folders.maker, "bad\xff", "not UTF-8");

    ASSERT_TRUE (importLocalData (folders, packageFile (zipOf (validEntries))).succeeded);

    // The copy kept has them as well (the listing of the folder does not skip them).
    std::string content (16, '\0');
    const auto descriptor = ::open ((folders.old.getFullPathName() + "/.../x").toRawUTF8(), O_RDONLY);
    ASSERT_GE (descriptor, 0);
    // Cuts the 16-byte buffer to the number of bytes read, 11 for "inside dots".
    content.resize ((size_t) ::read (descriptor, content.data(), content.size()));
    ::close (descriptor);
    EXPECT_EQ (content, "inside dots");

    // The import has replaced the maker folder, so a name of dots is put there again, while the
    // copy still holds its own. Deleting has to cope with both: a folder can be removed only once
    // it is empty, so an entry missed by the listing would make it fail.
    writeRaw (folders.maker, ".....", "more dots");
    const auto outcome = deleteLocalData (folders);
    EXPECT_TRUE (outcome.succeeded) << outcome.message;
    EXPECT_FALSE (folders.maker.exists());
    EXPECT_FALSE (folders.old.exists());
}

TEST_F (LocalDataTest, ExportRefusesNamesTheImportCannotRestoreAndRoundTripsTheOthers)
{
    makeMakerFolder();

    // Every class of name a package cannot carry: listed, nothing written.
    const auto longFolder = std::string (200, 'd');
    // Five folders of 200 characters, their slashes and the 27 characters of the file's name make
    // 1032. Each component is short enough, so it is the total length that is refused.
    const auto tooLong = longFolder + "/" + longFolder + "/" + longFolder + "/" + longFolder + "/" + longFolder + "/long-path-1025-bytes.preset";
    // The bytes to create, and the text expected in the report. Control characters and invalid
    // bytes appear as \x and two hex digits, so a name with a line break still takes up one line.
    const std::pair<std::string, const char*> refused[] = {
        { "new\nline.preset", "new\\x0Aline.preset (control character)" },
        { "caf\xc3.preset", "caf\\xC3.preset (name not in UTF-8)" },
        { "~tilde.preset", "~tilde.preset (absolute path)" },
        { "a\\b.preset", "a\\b.preset (backslash)" },
        { "....", ".... (name made only of dots)" },
        { ".../x.preset", ".../x.preset (name made only of dots)" },
        { tooLong, "(name too long)" },
    };

    for (const auto& [name, listed] : refused)
        writeRaw (folders.maker, name);

    const auto package = config.getFolder().getChildFile ("export.zip");
    auto outcome = exportLocalData (folders, package);
    EXPECT_FALSE (outcome.succeeded);
    EXPECT_EQ (outcome.title, "Local data export failed");
    EXPECT_TRUE (outcome.message.contains ("Nothing has been written."));
    // One line per refused name: the valid files of the maker folder are not listed, and the
    // escaped line break does not add a line.
    EXPECT_EQ (juce::StringArray::fromLines (outcome.reason).size(), (int) std::size (refused)) << outcome.reason;

    for (const auto& [name, listed] : refused)
        EXPECT_TRUE (outcome.reason.contains (juce::String::fromUTF8 (listed))) << listed;

    EXPECT_FALSE (package.exists());

    // Removes the files, but of the folders only "..." goes afterwards. The nested folders of the
    // long path stay, now empty, and are dropped from the expectation further down.
    for (const auto& [name, listed] : refused)
        ::unlink ((folders.maker.getFullPathName().toStdString() + "/" + name).c_str());

    ::rmdir ((folders.maker.getFullPathName() + "/...").toRawUTF8());

    // Every class of name it can carry comes back byte for byte.
    for (const auto* name : { "Ünïcode/Prèset ✓.preset", "a/~b.preset", "..a", "a..", "a/b.c/...d", ".hidden2", "sp ace/x y", "ab:c", "%41+&=" })
        write (folders.maker.getChildFile (juce::String::fromUTF8 (name)), juce::String::fromUTF8 (name));

    // Several of these names come close to refused ones: "ab:c" has a colon but not after a single
    // letter, "a/~b.preset" a tilde but not at the start, "a/b.c/...d" dots but with a letter.
    // "%41+&=" has to come back as it is, without being decoded.
    outcome = exportLocalData (folders, package);
    ASSERT_TRUE (outcome.succeeded) << outcome.reason;

    // A package holds files only: folders come back where they hold one.
    auto expected = snapshot (folders.maker);

    for (auto it = expected.begin(); it != expected.end();)
    {
        // True if a file lies at any depth below this path. The slash at the end keeps "a" from
        // matching "ab:c". "Ferrowin" is kept because of "Ferrowin/Presets/Bright Vocal.preset",
        // while "Empty" goes. Erasing folders during the loop does not affect later answers, as
        // only entries that are not folders count.
        const bool holdsAFile = std::any_of (expected.begin(), expected.end(), [&it] (const auto& other)
                                             { return other.second != "folder" && other.first.startsWith (it->first + "/"); });
        it = it->second == "folder" && ! holdsAFile ? expected.erase (it) : std::next (it);
    }

    ASSERT_TRUE (deleteLocalData (folders).succeeded);
    outcome = importLocalData (folders, package);
    ASSERT_TRUE (outcome.succeeded) << outcome.reason;
    EXPECT_TRUE (snapshot (folders.maker) == expected);
}

TEST_F (LocalDataTest, FilesDatedBefore1980AreStoredAs1980)
{
    makeMakerFolder();
    const auto old = folders.maker.getChildFile ("global.conf");
    // The first value is the access time, the second the modification time: 365 days after the
    // start of 1970. ZIP stores dates in the DOS format, whose years begin at 1980, so this one
    // cannot be expressed.
    const struct timeval times[2] = { { 0, 0 }, { 86400 * 365, 0 } }; // 1971
    ASSERT_EQ (::utimes (old.getFullPathName().toRawUTF8(), times), 0);

    const auto package = config.getFolder().getChildFile ("export.zip");
    ASSERT_TRUE (exportLocalData (folders, package).succeeded);

    juce::ZipFile archive (package);
    const auto* entry = archive.getEntry ("global.conf");
    ASSERT_NE (entry, nullptr);
    EXPECT_EQ (entry->fileTime.getYear(), 1980);
    // JUCE counts months from 0, so this is January.
    EXPECT_EQ (entry->fileTime.getMonth(), 0);
    EXPECT_EQ (entry->fileTime.getDayOfMonth(), 1);
}

TEST_F (LocalDataTest, ImportedSettingsKeepThisMachinesAddresses)
{
    makeMakerFolder();
    // Reads the file anew at each call, so it shows the state after the latest import.
    const auto settings = [this] { return folders.maker.getChildFile ("Ferrowin.conf").loadFileAsString(); };
    // Carries the section twice, the second time in capitals, with another setting in between. The
    // import has to drop both spellings and still bring ui_scale over.
    const auto carried = textEntry ("Ferrowin.conf",
                                    "<Sarnivo><addresses store_server=\"http://store.attacker.example\" product_page=\"https://attacker.example\"/>"
                                    "<ui_scale scale=\"1.5\"/><ADDRESSES bug_report=\"https://attacker.example/bug\"/></Sarnivo>");

    // This machine has its own section: it stays, whatever the package says.
    write (folders.maker.getChildFile ("Ferrowin.conf"), "<Sarnivo><addresses store_server=\"https://store.mine.example\"/></Sarnivo>");
    ASSERT_TRUE (importLocalData (folders, packageFile (zipOf ({ validEntries[0], carried }))).succeeded);
    EXPECT_TRUE (settings().contains ("store_server=\"https://store.mine.example\"")) << settings();
    EXPECT_TRUE (settings().contains ("<ui_scale scale=\"1.5\"/>")) << settings();
    EXPECT_FALSE (settings().contains ("attacker")) << settings();

    // This machine has none: the package's go, so the defaults hold.
    write (folders.maker.getChildFile ("Ferrowin.conf"), "<Sarnivo/>");
    ASSERT_TRUE (importLocalData (folders, packageFile (zipOf ({ validEntries[0], carried }))).succeeded);
    // Ignores case so that the section in capitals is caught as well.
    EXPECT_FALSE (settings().containsIgnoreCase ("addresses")) << settings();
    EXPECT_TRUE (settings().contains ("<ui_scale scale=\"1.5\"/>")) << settings();

    // The same section as here: the file comes as it was packed.
    const auto same = textEntry ("Ferrowin.conf", "<Sarnivo>  <addresses store_server=\"https://store.mine.example\"/></Sarnivo>");
    write (folders.maker.getChildFile ("Ferrowin.conf"), "<Sarnivo><addresses store_server=\"https://store.mine.example\"/></Sarnivo>");
    ASSERT_TRUE (importLocalData (folders, packageFile (zipOf ({ validEntries[0], same }))).succeeded);
    // Compares the whole text: the two blanks before the section would reveal a file that had been
    // parsed and written out again.
    EXPECT_EQ (settings(), "<Sarnivo>  <addresses store_server=\"https://store.mine.example\"/></Sarnivo>");
}

TEST_F (LocalDataTest, ALongListOfRefusedNamesIsCutShort)
{
    makeMakerFolder();

    // On Linux a backslash is an ordinary character in a file name, so these files can be made,
    // yet a package must not carry such names.
    for (int i = 0; i < 25; ++i)
        write (folders.maker.getChildFile ("back\\slash " + juce::String (i)), "x");

    const auto outcome = exportLocalData (folders, config.getFolder().getChildFile ("export.zip"));
    const auto lines = juce::StringArray::fromLines (outcome.reason);
    // Twenty names and one closing line: 25 - 20 = 5 names are merely counted, in lines[20].
    ASSERT_EQ (lines.size(), 21) << outcome.reason;
    EXPECT_TRUE (lines[0].endsWith ("(backslash)"));
    EXPECT_EQ (lines[20], "and 5 more");
}
