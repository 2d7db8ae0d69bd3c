#pragma once

#include "store/fault_injection.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace valmorka::test {

// What a power cut keeps of what had not been flushed: of each directory's changes not yet flushed
// (new, renamed and removed names, in the order they were made), and of each file's writes (and truncations)
// not yet flushed, how many reached the disk. A file whose growth was lost may keep its new length, filled
// with zeros, as some file systems leave it.
class PowerCut {
public:
    enum class Kind { KeepAll, LoseAll, KeepNamesLoseData, KeepDataLoseNames, Random };
    explicit PowerCut(Kind kind, uint32_t seed = 0) : m_kind(kind), m_random(seed) {}

    size_t namesKept(size_t pending);
    size_t writesKept(size_t pending);
    bool zerosForLostGrowth();

private:
    size_t draw(size_t pending);
    Kind m_kind;
    std::mt19937 m_random;
};

// A disk that loses what was not flushed: replays the calls a program made (recorded by the write
// layer) on a model of the directory tree under `root`, which holds for each directory its entries on
// disk and those changed since its last flush, and for each file its bytes on disk and the writes
// since its last flush. Calls outside `root` are left out.
class DiskModel {
public:
    // The tree under `root` as `contents` (a copy of it taken before the calls) holds it, all of it
    // on disk; the calls name paths under `root`.
    DiskModel(const std::filesystem::path& root, const std::filesystem::path& contents);

    void apply(const DataFileEvent& event);

    // Every directory under the root the program wrote into (a file made, written or renamed into it)
    // while it or a directory above it was not on disk by its own name: made without telling the write
    // layer, or not yet flushed into its parent.
    const std::vector<std::string>& writtenIntoUnflushedDirectories() const { return m_unsafe; }

    // What the disk holds after a power cut now: relative path → bytes (directories end with '/').
    using Image = std::map<std::string, std::string>;
    Image imageAfter(PowerCut& cut) const;
    static void write(const Image& image, const std::filesystem::path& target);

private:
    struct Node {
        bool directory = false;
        size_t id = 0;
    };
    struct Change {
        std::string name;
        std::optional<Node> node; // nothing: the name is gone
        std::string alsoGone;     // a rename within the directory: the old name, gone in the same step
    };
    struct Directory {
        std::map<std::string, Node> onDisk;
        std::map<std::string, Node> now;
        std::vector<Change> pending;
    };
    struct File {
        std::string onDisk;
        std::string now;
        struct Write {
            uint64_t offset = 0;
            std::string bytes;
            bool truncate = false; // the file cut to `offset`
        };
        std::vector<Write> pending;
    };

    // The directory that holds `path` and the name in it; directories on the way that the model does
    // not know are made as the program must have made them, unflushed.
    std::optional<std::pair<size_t, std::string>> locate(const std::string& path);
    void change(size_t dir, Change c);
    bool onDiskByName(size_t dir) const;
    void noteWrite(size_t dir, const std::string& path);
    void collect(size_t dir, const std::string& prefix, PowerCut& cut, Image& out) const;

    std::filesystem::path m_root;
    std::vector<Directory> m_dirs;
    std::vector<File> m_files;
    std::vector<size_t> m_parent; // of each directory; the root is its own
    std::vector<std::string> m_unsafe;
};

} // namespace valmorka::test
