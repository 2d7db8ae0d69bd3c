#include "stock/stock_card_file.h"

#include "store/atomic_file.h"
#include "store/errors.h"
#include "store/record_file.h"
#include "store/text.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <unordered_map>

namespace valmorka {

namespace {

// The keys in the order the reads take them: what a goods button shows first, so that its read is a
// prefix of the full one.
enum Key : size_t {
    kJmeno,
    kCena,
    kPismo,
    kBarva,
    kSkladem,
    kDefaultKusu,
    kSazbaDPH,
    kJednotka,
    kPozadovat,
    kKategorie
};
constexpr std::array<std::string_view, kCardKeyCount> kReadOrder{
    "Jmeno",         "Cena",     "Pismo",
    "Barva",         "Skladem",  "DefaultKusu",
    "SazbaDPH",      "Jednotka", "PozadovatMnozstvi",
    "KategorieVyber"};
constexpr std::size_t kShownKeys = kSkladem + 1;

Colour colourOf(const std::optional<std::string>& text, Colour fallback,
                std::optional<std::string>* colourError) {
    if (!text) return fallback;
    try {
        return TextNaBarvu(*text);
    } catch (const ConversionError& e) {
        if (colourError && !*colourError) *colourError = e.what();
        return fallback;
    }
}

Amount amountOf(const std::optional<std::string>& text, Amount fallback) {
    return text ? parseAmount(*text).value_or(fallback) : fallback;
}

int32_t integerOf(const std::optional<std::string>& text, int32_t fallback) {
    return text ? parseProfileInteger(*text).value_or(fallback) : fallback;
}

// The first `keys` keys of the read order; the others as in `defaults`.
StockCard typed(const RecordDocument& doc, const StockCard& defaults, std::optional<std::string>* colourError,
                std::size_t keys) {
    const auto v = doc.values(kCardSection, std::span(kReadOrder).first(keys));
    StockCard card = defaults;
    card.Jmeno = v[kJmeno].value_or(defaults.Jmeno);
    card.Cena = amountOf(v[kCena], defaults.Cena);
    card.Pismo = colourOf(v[kPismo], defaults.Pismo, colourError);
    card.Barva = colourOf(v[kBarva], defaults.Barva, colourError);
    card.Skladem = amountOf(v[kSkladem], defaults.Skladem);
    if (keys == kShownKeys) return card;
    card.DefaultKusu = amountOf(v[kDefaultKusu], defaults.DefaultKusu);
    card.SazbaDPH = integerOf(v[kSazbaDPH], defaults.SazbaDPH);
    card.Jednotka = v[kJednotka].value_or(defaults.Jednotka);
    card.PozadovatMnozstvi = integerOf(v[kPozadovat], defaults.PozadovatMnozstvi ? 1 : 0) != 0;
    card.KategorieVyber = v[kKategorie].value_or(defaults.KategorieVyber);
    return card;
}

} // namespace

StockCardFile::StockCardFile(std::filesystem::path path) : m_path(std::move(path)) {}

bool StockCardFile::exists() const {
    return RecordFile(m_path).exists();
}

StockCard StockCardFile::read(const StockCard& defaults, std::optional<std::string>* colourError) const {
    return typed(RecordFile(m_path).load(), defaults, colourError, kCardKeyCount);
}

StockCard StockCardFile::readForSale(const StockCard& defaults) const {
    const RecordDocument doc = RecordFile(m_path).load();
    StockCard card = typed(doc, defaults, nullptr, kCardKeyCount);
    // A figure that is there but reads as nothing would sell at the default (0 Kč) without a word.
    const std::string file = m_path.string();
    // (An amount out of a sale's range is refused by the sale itself, as a typed one is.)
    for (const char* key : {"Cena", "DefaultKusu", "Skladem"}) {
        if (auto v = doc.value(kCardSection, key)) (void)storedFigure(file, key, *v);
    }
    return card;
}

std::optional<StockCard> StockCardFile::readShown(const StockCard& defaults,
                                                  std::optional<std::string>* colourError) const {
    std::optional<RecordDocument> doc;
    try {
        doc = RecordFile(m_path).loadExisting();
    } catch (const InOutError&) {
        // A button shows what can be read; the sale of that card names the file.
    }
    if (!doc) return std::nullopt;
    return typed(*doc, defaults, colourError, kShownKeys);
}

std::string StockCardFile::name(std::string_view fallback) const {
    return RecordFile(m_path).readText(kCardSection, "Jmeno", fallback);
}

void StockCardFile::write(const StockCard& card, FileCommit* commit) const {
    RecordFile(m_path).edit(
        [&](RecordDocument& doc) {
            doc.writeText(kCardSection, kCardKeys[0], card.Jmeno);
            doc.writeAmount(kCardSection, kCardKeys[1], card.Cena);
            doc.writeAmount(kCardSection, kCardKeys[2], card.DefaultKusu);
            doc.writeInteger(kCardSection, kCardKeys[3], card.SazbaDPH);
            doc.writeText(kCardSection, kCardKeys[4], BarvaNaText(card.Pismo));
            doc.writeText(kCardSection, kCardKeys[5], BarvaNaText(card.Barva));
            doc.writeAmount(kCardSection, kCardKeys[6], card.Skladem);
            doc.writeText(kCardSection, kCardKeys[7], card.Jednotka);
            doc.writeBool(kCardSection, kCardKeys[8], card.PozadovatMnozstvi);
            doc.writeText(kCardSection, kCardKeys[9], card.KategorieVyber);
        },
        commit);
}

void StockCardFile::create(const std::string& name) const {
    RecordFile(m_path).writeText(kCardSection, "Jmeno", name);
}

void StockCardFile::addToStock(Amount change, FileCommit* commit) const {
    RecordFile(m_path).edit(
        [&](RecordDocument& doc) {
            doc.writeAmount(kCardSection, "Skladem",
                            doc.readAmount(kCardSection, "Skladem", Amount()) + change);
        },
        commit);
}

void StockCardFile::writeCategory(std::string_view category, FileCommit* commit) const {
    RecordFile(m_path).edit(
        [&](RecordDocument& doc) { doc.writeText(kCardSection, "KategorieVyber", category); }, commit);
}

namespace {

namespace fs = std::filesystem;

// What tells one content of a file from another without reading it: a write through a temporary file
// gives a new inode and change time, a write in place a new modification time.
struct FileStamp {
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t modified = 0; // nanoseconds
    int64_t changed = 0;
    bool operator==(const FileStamp&) const = default;
};

FileStamp stampOf(const struct stat& st) {
    return FileStamp{static_cast<uint64_t>(st.st_ino), static_cast<uint64_t>(st.st_size),
                     static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                     static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

// One line of the index: views into its text.
struct IndexEntry {
    std::string_view fileName;
    FileStamp stamp;
    std::string_view name;
};

constexpr std::string_view kIndexHeader = "valmorka-jmena-karet 1";

fs::path namesIndexFile(const fs::path& cards) {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    const fs::path base = cache && *cache ? fs::path(cache)
                          : home && *home ? fs::path(home) / ".cache"
                                          : fs::path();
    if (base.empty()) return {};
    std::error_code ec;
    fs::path dir = fs::weakly_canonical(fs::absolute(cards, ec), ec);
    if (ec) dir = cards;
    uint64_t hash = 14695981039346656037ull; // FNV-1a of the directory's path
    for (const unsigned char c : dir.native())
        hash = (hash ^ c) * 1099511628211ull;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return base / "valmorka" / ("karty-" + std::string(hex) + ".idx");
}

std::string indexHeader(const fs::path& cards, std::string_view fallback) {
    return std::string(kIndexHeader) + '\t' + cards.native() + '\t' + std::string(fallback) + '\n';
}

// The entries of `text` if it is an index made for `cards` with `fallback`; nothing otherwise.
std::vector<IndexEntry> parseNamesIndex(std::string_view text, std::string_view header) {
    if (!text.starts_with(header)) return {};
    text.remove_prefix(header.size());
    std::vector<IndexEntry> entries;
    auto number = [](std::string_view f, auto& out) {
        return !f.empty() && std::from_chars(f.data(), f.data() + f.size(), out).ptr == f.data() + f.size();
    };
    while (!text.empty()) {
        const size_t end = text.find('\n');
        if (end == std::string_view::npos) return {}; // cut short: not the whole index
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        std::string_view fields[6];
        for (int i = 0; i < 5; ++i) {
            const size_t tab = line.find('\t');
            if (tab == std::string_view::npos) return {};
            fields[i] = line.substr(0, tab);
            line.remove_prefix(tab + 1);
        }
        fields[5] = line;
        IndexEntry e{fields[0], {}, fields[5]};
        if (!number(fields[1], e.stamp.inode) || !number(fields[2], e.stamp.size) ||
            !number(fields[3], e.stamp.modified) || !number(fields[4], e.stamp.changed))
            return {};
        entries.push_back(e);
    }
    return entries;
}

bool indexable(std::string_view text) {
    return text.find_first_of("\t\n\r") == std::string_view::npos;
}

// A cache: written aside and renamed over, so that a reader finds a whole index or the former one, and
// never flushed (a lost or cut index is made anew).
void writeNamesIndex(const fs::path& file, const std::string& text) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    const fs::path temporary = file.native() + "." + std::to_string(::getpid()) + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        if (!out.flush()) {
            out.close();
            fs::remove(temporary, ec);
            return;
        }
    }
    fs::rename(temporary, file, ec);
    if (ec) fs::remove(temporary, ec);
}

void appendNumber(std::string& out, auto value) {
    char buffer[24];
    out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

} // namespace

std::vector<NamedCard> listCardNames(const DataDir& dataDir, std::string_view fallback,
                                     std::chrono::nanoseconds quiet) {
    const fs::path cards = cardsDir(dataDir);
    const fs::path indexFile =
        indexable(cards.native()) && indexable(fallback) ? namesIndexFile(cards) : fs::path();
    const std::string header = indexHeader(cards, fallback);
    std::string indexText;
    std::vector<IndexEntry> index;
    if (!indexFile.empty()) {
        try {
            indexText = readWholeFile(indexFile).value_or("");
        } catch (const std::exception&) {
            indexText.clear();
        }
        index = parseNamesIndex(indexText, header);
    }

    // The directory as listCards sees it (a card is a file NAME.dat, any letter case, that is not a
    // directory), with each file's stamp taken before it may be read: a write meanwhile leaves an entry
    // that no longer matches.
    struct Listed {
        std::string folded;
        std::string code;
        std::string fileName;
        std::optional<FileStamp> stamp;
    };
    std::vector<Listed> listed;
    if (DIR* dir = ::opendir(cards.c_str())) {
        const int dirFd = ::dirfd(dir);
        while (const dirent* e = ::readdir(dir)) {
            const std::string_view fileName = e->d_name;
            if (fileName.size() <= 4 || foldCase(fileName.substr(fileName.size() - 4)) != ".dat") continue;
            const std::string_view code = fileName.substr(0, fileName.size() - 4);
            if (!isCardCode(code)) continue;
            struct stat st {};
            const bool known = ::fstatat(dirFd, e->d_name, &st, 0) == 0;
            if (known && S_ISDIR(st.st_mode)) continue;
            Listed l{foldCase(code), std::string(code), std::string(fileName), std::nullopt};
            if (known && S_ISREG(st.st_mode)) l.stamp = stampOf(st);
            listed.push_back(std::move(l));
        }
        ::closedir(dir);
    }
    std::sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
        return a.folded != b.folded ? a.folded < b.folded : a.code < b.code;
    });

    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const int64_t since = static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec - quiet.count();

    // The index is in the order of the listing: an entry is looked for where the last one was found,
    // and by name only past a card added or removed.
    std::unordered_map<std::string_view, size_t> byName;
    size_t cursor = 0;
    auto lookUp = [&](std::string_view fileName) -> const IndexEntry* {
        if (cursor < index.size() && index[cursor].fileName == fileName) return &index[cursor++];
        if (byName.empty())
            for (size_t i = 0; i < index.size(); ++i)
                byName.emplace(index[i].fileName, i);
        const auto it = byName.find(fileName);
        if (it == byName.end()) return nullptr;
        cursor = it->second + 1;
        return &index[it->second];
    };

    std::vector<NamedCard> out;
    out.reserve(listed.size());
    std::string written = header;
    written.reserve(indexText.size() + 4096);
    size_t kept = 0;
    bool differs = false;
    for (Listed& l : listed) {
        const IndexEntry* e = l.stamp ? lookUp(l.fileName) : nullptr;
        std::string name;
        if (e && e->stamp == *l.stamp) {
            name = std::string(e->name);
        } else {
            differs = true;
            name = StockCardFile(cards / l.fileName).name(fallback);
        }
        if (l.stamp && l.stamp->modified < since && l.stamp->changed < since && indexable(l.fileName) &&
            indexable(name)) {
            written += l.fileName;
            for (const auto field : {l.stamp->inode, l.stamp->size}) {
                written += '\t';
                appendNumber(written, field);
            }
            for (const auto field : {l.stamp->modified, l.stamp->changed}) {
                written += '\t';
                appendNumber(written, field);
            }
            written += '\t';
            written += name;
            written += '\n';
            ++kept;
        }
        out.push_back({std::move(l.code), std::move(name)});
    }
    if (!indexFile.empty() && (differs || kept != index.size())) writeNamesIndex(indexFile, written);
    return out;
}

} // namespace valmorka
