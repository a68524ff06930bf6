#include "platform/FileSystemType.h"

#include <gtest/gtest.h>

namespace
{
const char* const mountInfo =
    "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
    "23 22 0:21 / /proc rw,nosuid shared:12 - proc proc rw\n"
    "30 22 0:26 / /tmp rw shared:5 - tmpfs tmpfs rw\n"
    "31 22 0:40 / /media/user/Audio\\040CD ro master:4 - iso9660 /dev/sr0 ro\n"
    "32 22 0:41 / /mnt/share rw shared:7 - nfs4 server:/export rw\n"
    "33 32 8:17 / /mnt/share/local rw - xfs /dev/sdb1 rw\n"
    "34 22 0:42 / /mnt/share2 rw - cifs //host/music rw\n"
    "35 22 8:33 / /home rw - ext4 /dev/sdc1 rw\n"
    "36 22 8:49 / /home rw - btrfs /dev/sdd1 rw\n"
    "malformed line without fields\n";
} // namespace

TEST (FileSystemType, TheLongestMountPointHoldingThePathGivesTheType)
{
    struct Case
    {
        const char* path;
        const char* type;
    };
    const Case cases[] = {
        { "/usr/share/song.wav", "ext4" },
        { "/tmp/song.wav", "tmpfs" },
        { "/tmpfiles/song.wav", "ext4" }, // a name that only begins like a mount point
        { "/media/user/Audio CD/track01.wav", "iso9660" },
        { "/mnt/share/a.b/song", "nfs4" },
        { "/mnt/share/local/song.wav", "xfs" },
        { "/mnt/share2/song.wav", "cifs" },
        { "/home/user/song.wav", "btrfs" }, // the later mount on the same point hides the earlier
        { "/", "ext4" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (FileSystemType::findInMountInfo (mountInfo, c.path), c.type) << c.path;

    EXPECT_EQ (FileSystemType::findInMountInfo ({}, "/home/song.wav"), "");
}

TEST (FileSystemType, TheDeviceOfThePathTellsAMountHiddenByALaterOneAbove)
{
    // A local disk mounted below /mnt/nas, then a share mounted over /mnt/nas itself: the
    // path now lies on the share, whose device the file reports.
    const char* const table =
        "22 1 8:2 / / rw - ext4 /dev/sda2 rw\n"
        "40 22 8:17 / /mnt/nas/local rw - xfs /dev/sdb1 rw\n"
        "41 22 0:50 / /mnt/nas rw - nfs4 server:/export rw\n"
        "42 22 8:17 /music /srv/music rw - xfs /dev/sdb1 rw\n";

    struct Case
    {
        const char* path;
        const char* device;
        const char* type;
    };
    const Case cases[] = {
        { "/mnt/nas/local/song.wav", "0:50", "nfs4" },
        { "/srv/music/song.wav", "8:17", "xfs" },  // a bind mount of a folder of that disk
        { "/mnt/nas/local/song.wav", "", "xfs" },  // device unknown: the longest mount point
        { "/mnt/nas/local/song.wav", "0:99", "xfs" }, // a device the table does not list there
    };
    for (const auto& c : cases)
        EXPECT_EQ (FileSystemType::findInMountInfo (table, c.path, c.device), c.type) << c.path << " " << c.device;
}

TEST (FileSystemType, OnlyKnownDiskTypesAreLocalDisks)
{
    // Unknown types (user-space shares, cloud buckets, a virtual machine's host folder) count
    // as not local: a cache must not land on one by default.
    for (const auto* type : { "cd9660", "CDFS", "cddafs", "udf", "iso9660", "nfs", "nfs4", "smbfs", "cifs", "ramfs",
                              "tmpfs", "fuse.sshfs", "fuse.s3fs", "virtiofs", "fuse.gcsfuse", "fuse", "lustre",
                              "proc", "ext", "ext4x", "" })
        EXPECT_FALSE (FileSystemType::isLocalDisk (type)) << type;

    for (const auto* type : { "ext4", "EXT4", "xfs", "btrfs", "vfat", "exfat", "ntfs3", "fuseblk", "overlay" })
        EXPECT_TRUE (FileSystemType::isLocalDisk (type)) << type;
}

TEST (FileSystemType, ThisProcessRootHasAType)
{
    EXPECT_TRUE (FileSystemType::of ("/").isNotEmpty());
    EXPECT_EQ (FileSystemType::of ("/proc/self"), "proc");
}
