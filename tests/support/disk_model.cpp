/*
 * Replays recorded file calls on an in-memory directory tree and works out what a power cut could
 * leave of it. Directories and files live in two vectors and are referred to by index; each keeps
 * its state on disk, its current state and the changes between. apply() turns a call into such
 * changes or, for a flush, makes the current state the one on disk. imageAfter() walks from the
 * root and asks PowerCut how many pending changes survive at each place; write() puts the result
 * into a real directory.
 */
#include "support/disk_model.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace valmorka::test {

namespace fs = std::filesystem;

// Both ends count: with 3 pending the answer is 0, 1, 2 or 3. Each draw advances the generator, so
// a seed repeats an image only when the questions come in the same order.
size_t PowerCut::draw(size_t pending) {
    return std::uniform_int_distribution<size_t>(0, pending)(m_random);
}

// The answer is a count from the front, not a choice of changes: a later change never survives
// without the earlier ones of the same directory.
size_t PowerCut::namesKept(size_t pending) {
    switch (m_kind) {
    case Kind::KeepAll:
    case Kind::KeepNamesLoseData:
        return pending;
    case Kind::LoseAll:
    case Kind::KeepDataLoseNames:
        return 0;
    case Kind::Random:
        break;
    }
    return draw(pending);
}

size_t PowerCut::writesKept(size_t pending) {
    switch (m_kind) {
    case Kind::KeepAll:
    case Kind::KeepDataLoseNames:
        return pending;
    case Kind::LoseAll:
    case Kind::KeepNamesLoseData:
        return 0;
    case Kind::Random:
        break;
    }
    return draw(pending);
}

bool PowerCut::zerosForLostGrowth() {
    return m_kind == Kind::Random && draw(1) == 1;
}

DiskModel::DiskModel(const fs::path& root, const fs::path& contents) : m_root(root.lexically_normal()) {
    // Index 0 is the root. m_dirs and m_parent must grow together, as one index serves both.
    m_dirs.emplace_back();
    m_parent.push_back(0);
    // Depth first, so that each directory is known before what it holds.
    std::vector<std::pair<fs::path, size_t>> todo{{contents, 0}};
    while (!todo.empty()) {
        const auto [path, id] = todo.back();
        todo.pop_back();
        for (const auto& e : fs::directory_iterator(path)) {
            const std::string name = e.path().filename().string();
            Node node;
            if (e.is_directory()) {
                node = {true, m_dirs.size()};
                m_dirs.emplace_back();
                m_parent.push_back(id);
                todo.emplace_back(e.path(), node.id);
            } else if (e.is_regular_file()) {
                std::ifstream in(e.path(), std::ios::binary);
                std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                node = {false, m_files.size()};
                m_files.push_back({bytes, bytes, {}});
            } else {
                continue;
            }
            m_dirs[id].onDisk[name] = node;
            m_dirs[id].now[name] = node;
        }
    }
}

// With root /d, the path /d/a/b.txt gives the index of a and the name b.txt. The last name is not
// looked up, so the caller decides whether it must exist. The root itself gives index 0 and the
// name ".", which no directory lists; FlushDirectory therefore knows it by its path.
std::optional<std::pair<size_t, std::string>> DiskModel::locate(const std::string& path) {
    const fs::path p = fs::path(path).lexically_normal();
    const fs::path rel = p.lexically_relative(m_root);
    if (rel.empty() || *rel.begin() == "..") return std::nullopt;
    std::vector<std::string> parts;
    for (const auto& part : rel)
        parts.push_back(part.string());
    size_t dir = 0;
    std::string sofar = m_root.string();
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        sofar += "/" + parts[i];
        auto it = m_dirs[dir].now.find(parts[i]);
        if (it == m_dirs[dir].now.end()) {
            // Made by a call the write layer never saw: nothing of it was flushed.
            const Node node{true, m_dirs.size()};
            m_dirs.emplace_back();
            m_parent.push_back(dir);
            change(dir, {parts[i], node, {}});
            m_unsafe.push_back(sofar + " (made unseen)");
            dir = node.id;
            continue;
        }
        if (!it->second.directory) throw std::runtime_error("not a directory: " + sofar);
        dir = it->second.id;
    }
    return std::make_pair(dir, parts.back());
}

void DiskModel::change(size_t dir, Change c) {
    Directory& d = m_dirs[dir];
    if (!c.alsoGone.empty()) d.now.erase(c.alsoGone);
    if (c.node)
        d.now[c.name] = *c.node;
    else
        d.now.erase(c.name);
    d.pending.push_back(std::move(c));
}

// Climbs towards the root and stops at the first parent whose flushed entries lack the directory.
// It matches by index, not by name, because the same name on disk may belong to an older
// directory.
bool DiskModel::onDiskByName(size_t dir) const {
    while (dir != 0) {
        const size_t parent = m_parent[dir];
        bool found = false;
        for (const auto& [name, node] : m_dirs[parent].onDisk)
            found = found || (node.directory && node.id == dir);
        if (!found) return false;
        dir = parent;
    }
    return true;
}

void DiskModel::noteWrite(size_t dir, const std::string& path) {
    const std::string where = fs::path(path).parent_path().string();
    if (!onDiskByName(dir) && std::find(m_unsafe.begin(), m_unsafe.end(), where) == m_unsafe.end())
        m_unsafe.push_back(where);
}

void DiskModel::apply(const DataFileEvent& e) {
    const auto at = locate(e.path);
    if (!at) return;
    const auto [dir, name] = *at;
    Directory& d = m_dirs[dir];
    switch (e.call) {
    case DataFileCall::Create: {
        // A new File even if the name is taken: the old one stays in m_files, because the flushed
        // entries may still point to it and a cut can bring it back.
        const Node node{false, m_files.size()};
        m_files.emplace_back();
        change(dir, {name, node, {}});
        noteWrite(dir, e.path);
        break;
    }
    case DataFileCall::Write: {
        const auto it = d.now.find(name);
        if (it == d.now.end() || it->second.directory)
            throw std::runtime_error("write to nothing: " + e.path);
        File& f = m_files[it->second.id];
        // An append gets its absolute offset here, so that collect() can replay it like other
        // writes. 4 bytes written at 12 into a file of 10 make it 16 long, with bytes 10 and 11
        // zero.
        const uint64_t offset = e.offset == kAtTheEnd ? f.now.size() : e.offset;
        if (f.now.size() < offset + e.bytes.size()) f.now.resize(offset + e.bytes.size(), '\0');
        f.now.replace(offset, e.bytes.size(), e.bytes);
        f.pending.push_back({offset, e.bytes});
        noteWrite(dir, e.path);
        break;
    }
    case DataFileCall::Truncate: {
        const auto it = d.now.find(name);
        if (it == d.now.end() || it->second.directory)
            throw std::runtime_error("truncation of nothing: " + e.path);
        File& f = m_files[it->second.id];
        f.now.resize(e.offset, '\0');
        f.pending.push_back({e.offset, {}, true});
        break;
    }
    case DataFileCall::Flush: {
        const auto it = d.now.find(name);
        if (it == d.now.end() || it->second.directory)
            throw std::runtime_error("flush of nothing: " + e.path);
        File& f = m_files[it->second.id];
        // Only the file's bytes reach the disk; its name waits for a flush of the directory, so a
        // new file flushed here can still vanish in the cut.
        f.onDisk = f.now;
        f.pending.clear();
        break;
    }
    case DataFileCall::Rename: {
        const auto it = d.now.find(name);
        if (it == d.now.end()) throw std::runtime_error("rename of nothing: " + e.path);
        // Copied because locate() on the target may add directories; m_dirs can then move, and the
        // reference and iterator into it no longer hold.
        const Node node = it->second;
        const auto to = locate(e.to);
        if (!to) throw std::runtime_error("rename out of the tree: " + e.to);
        // Within one directory the rename is a single change. Across two, the halves wait in
        // separate lists, so a cut can keep both names, one or neither.
        if (to->first == dir) {
            change(dir, {to->second, node, name});
        } else {
            change(dir, {name, std::nullopt, {}});
            change(to->first, {to->second, node, {}});
        }
        noteWrite(to->first, e.to);
        break;
    }
    case DataFileCall::Remove:
        change(dir, {name, std::nullopt, {}});
        break;
    case DataFileCall::MakeDirectory: {
        const Node node{true, m_dirs.size()};
        m_dirs.emplace_back();
        m_parent.push_back(dir);
        change(dir, {name, node, {}});
        break;
    }
    case DataFileCall::FlushDirectory: {
        const auto it = d.now.find(name);
        if (it == d.now.end() || !it->second.directory) {
            if (fs::path(e.path).lexically_normal() != m_root)
                throw std::runtime_error("flush of no directory: " + e.path);
            m_dirs[0].onDisk = m_dirs[0].now;
            m_dirs[0].pending.clear();
            break;
        }
        Directory& flushed = m_dirs[it->second.id];
        flushed.onDisk = flushed.now;
        flushed.pending.clear();
        break;
    }
    }
}

void DiskModel::collect(size_t dir, const std::string& prefix, PowerCut& cut, Image& out) const {
    const Directory& d = m_dirs[dir];
    std::map<std::string, Node> entries = d.onDisk;
    const size_t kept = cut.namesKept(d.pending.size());
    // With "create a.tmp" and "rename a.tmp to a" pending, 0 kept gives neither name, 1 gives
    // a.tmp and 2 gives a.
    for (size_t i = 0; i < kept; ++i) {
        const Change& c = d.pending[i];
        if (!c.alsoGone.empty()) entries.erase(c.alsoGone);
        if (c.node)
            entries[c.name] = *c.node;
        else
            entries.erase(c.name);
    }
    for (const auto& [name, node] : entries) {
        if (node.directory) {
            out[prefix + name + "/"] = "";
            collect(node.id, prefix + name + "/", cut, out);
            continue;
        }
        const File& f = m_files[node.id];
        std::string bytes = f.onDisk;
        const size_t writes = cut.writesKept(f.pending.size());
        for (size_t i = 0; i < writes; ++i) {
            const auto& [offset, chunk, truncate] = f.pending[i];
            if (truncate) {
                bytes.resize(offset, '\0');
                continue;
            }
            if (bytes.size() < offset + chunk.size()) bytes.resize(offset + chunk.size(), '\0');
            bytes.replace(offset, chunk.size(), chunk);
        }
        // Asked only if a write was lost and the file came out short. With abcd on disk and an
        // append of 4 bytes lost, the image holds abcd, or abcd and 4 zero bytes.
        if (writes < f.pending.size() && bytes.size() < f.now.size() && cut.zerosForLostGrowth())
            bytes.resize(f.now.size(), '\0');
        out[prefix + name] = std::move(bytes);
    }
}

DiskModel::Image DiskModel::imageAfter(PowerCut& cut) const {
    Image image;
    collect(0, "", cut, image);
    return image;
}

// The map's order puts "a/" ahead of "a/b", so a directory is made before what it holds. A file at
// the top can come first, so target has to exist already.
void DiskModel::write(const Image& image, const fs::path& target) {
    for (const auto& [rel, bytes] : image) {
        if (rel.ends_with('/')) {
            fs::create_directories(target / rel);
            continue;
        }
        std::ofstream out(target / rel, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
}

} // namespace valmorka::test
