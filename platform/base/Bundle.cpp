/*
 * Finds resources, the information property list and translated texts in a directory on disk.
 * Process-wide choices (main path, languages, the main bundle itself) sit in one MainState behind
 * its own mutex, while each Bundle guards its caches with _lock. A text lookup runs from
 * localizedString through tableLocked to readTable, which parses a strings file as a property list
 * or with StringsReader. Where both locks are needed, _lock is taken first and the MainState lock
 * second, through preferredLanguage(); taking them the other way round could deadlock.
 */
#include "platform/base/Bundle.h"

#include <algorithm>

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "platform/base/Files.h"
#include "platform/base/PropertyList.h"

namespace base {

namespace fs = std::filesystem;

namespace {

struct MainState {
    std::mutex lock;
    std::string path;  // empty: the program's directory
    std::shared_ptr<Bundle> bundle;
    std::string language;
    std::vector<std::string> localizations;
};

MainState& mainState() {
    static auto* s = new MainState;  // lives as long as the process
    return *s;
}

// On Linux /proc/self/exe links to the running executable, so the result doesn't depend on where
// the program was started. Only when the link can't be read does the current directory stand in.
std::string programDirectory() {
    std::error_code ec;
    auto exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return fs::current_path(ec).string();
    return exe.parent_path().string();
}

// True for anything that exists at the path, a directory included. The error_code overload keeps a
// failed check from throwing, and such a failure counts as absent.
bool isFile(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

// The text form of a strings table: "key" = "value"; with C-style escapes and comments.
class StringsReader {
public:
    explicit StringsReader(std::string_view text) : _text(text) {}

    // All or nothing: a syntax error anywhere discards the entries read so far. The end of the
    // text is accepted only between entries, so a final entry without its semicolon fails too. A
    // repeated key is handed to set() again in file order.
    std::optional<Dictionary> read() {
        Dictionary table;
        for (;;) {
            if (!skipBlanks()) return std::nullopt;
            if (_pos >= _text.size()) return table;
            auto key = quoted();
            if (!key || !skipBlanks() || !expect('=') || !skipBlanks()) return std::nullopt;
            auto value = quoted();
            if (!value || !skipBlanks() || !expect(';')) return std::nullopt;
            table.set(*key, *value);
        }
    }

private:
    bool expect(char c) {
        if (_pos < _text.size() && _text[_pos] == c) {
            ++_pos;
            return true;
        }
        return false;
    }

    // Skips white space and comments; false on an unterminated comment.
    bool skipBlanks() {
        // Loops because a comment may be followed by more blanks or another comment; it ends only
        // when neither comes next.
        for (;;) {
            while (_pos < _text.size() && std::isspace(static_cast<unsigned char>(_text[_pos]))) ++_pos;
            if (_text.compare(_pos, 2, "//") == 0) {
                auto end = _text.find('\n', _pos);
                _pos = end == std::string_view::npos ? _text.size() : end + 1;
            } else if (_text.compare(_pos, 2, "/*") == 0) {
                auto end = _text.find("*/", _pos + 2);
                if (end == std::string_view::npos) return false;
                _pos = end + 2;
            } else {
                return true;
            }
        }
    }

    // Reads from the opening quote past the closing one. Text that ends inside the quotes, or
    // right after a backslash, gives nullopt.
    std::optional<std::string> quoted() {
        if (!expect('"')) return std::nullopt;
        std::string out;
        while (_pos < _text.size()) {
            char c = _text[_pos++];
            if (c == '"') return out;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (_pos >= _text.size()) return std::nullopt;
            char e = _text[_pos++];
            switch (e) {
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case 'r': out += '\r'; break;
                default: out += e; break;  // \" \\ and anything else stand for themselves
            }
        }
        return std::nullopt;
    }

    std::string_view _text;
    std::size_t _pos = 0;
};

// A file that can't be read, a damaged one and one whose root isn't a dictionary each give an
// empty table, so callers can merge the result without checking. The text view borrows from data,
// which has to stay alive until parsing ends.
Dictionary readTable(const fs::path& path) {
    auto data = readFile(path.string());
    if (!data) return {};
    auto text = data->view();
    // The UTF-8 byte-order mark some editors write.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    // The first characters decide the format, since both kinds share the .strings extension.
    if (text.substr(0, 6) == "bplist" || text.substr(0, 5) == "<?xml" || text.substr(0, 6) == "<plist") {
        auto value = PropertyList::read(*data);
        if (value && value->isDictionary()) return *value->dictionary();
        return {};
    }
    return StringsReader(text).read().value_or(Dictionary{});
}

}  // namespace

Bundle::Bundle(std::string path) : _path(std::move(path)) {}

std::shared_ptr<Bundle> Bundle::mainBundle() {
    auto& s = mainState();
    std::lock_guard<std::mutex> guard(s.lock);
    // Made on first use, so a path set before then costs no extra bundle. The constructor is
    // private, which rules out make_shared here.
    if (!s.bundle) s.bundle = std::shared_ptr<Bundle>(new Bundle(s.path.empty() ? programDirectory() : s.path));
    return s.bundle;
}

void Bundle::setMainBundlePath(const std::string& path) {
    auto& s = mainState();
    std::lock_guard<std::mutex> guard(s.lock);
    s.path = path;
    // Dropping the bundle makes the next mainBundle() call build one for the new path. Holders of
    // the old pointer keep the old bundle with its old path.
    s.bundle.reset();
}

std::shared_ptr<Bundle> Bundle::bundleWithPath(const std::string& path) {
    std::error_code ec;
    if (!fs::is_directory(path, ec)) return nullptr;
    return std::shared_ptr<Bundle>(new Bundle(path));
}

void Bundle::setPreferredLanguage(const std::string& language) {
    auto& s = mainState();
    std::lock_guard<std::mutex> guard(s.lock);
    s.language = language;
}

std::string Bundle::preferredLanguage() {
    {
        // The inner block releases the lock before the environment is consulted; a language that
        // was set wins over the variables.
        auto& s = mainState();
        std::lock_guard<std::mutex> guard(s.lock);
        if (!s.language.empty()) return s.language;
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        // A variable that is set but empty counts as unset, and the next one is tried.
        if (!value || !value[0]) continue;
        std::string locale = value;
        if (locale == "C" || locale == "POSIX" || locale.rfind("C.", 0) == 0) return "en";
        // Cuts at the first separator: "pt_BR.UTF-8" gives "pt". With no separator, find_first_of
        // returns npos and substr keeps the whole name.
        auto end = locale.find_first_of("_.@");
        return locale.substr(0, end);
    }
    return "en";
}

void Bundle::setPreferredLocalizations(std::vector<std::string> localizations) {
    auto& s = mainState();
    std::lock_guard<std::mutex> guard(s.lock);
    s.localizations = std::move(localizations);
}

std::vector<std::string> Bundle::preferredLocalizations() const {
    {
        // This lock must be gone before preferredLanguage() is called below, because that takes
        // the same non-recursive mutex.
        auto& s = mainState();
        std::lock_guard<std::mutex> guard(s.lock);
        if (!s.localizations.empty()) return s.localizations;
    }
    std::vector<std::string> languages;
    if (const char* list = std::getenv("LANGUAGE"); list && list[0]) {
        std::string text = list;
        std::size_t start = 0;
        // With "en_GB:fr" the pieces are 0 to 5 and 6 to 8; start then becomes 9, past the size of
        // 8, and the loop ends. Empty pieces, as in "en::fr", are skipped below.
        while (start <= text.size()) {
            const auto end = std::min(text.find(':', start), text.size());
            std::string entry = text.substr(start, end - start);
            entry = entry.substr(0, entry.find_first_of(".@"));
            if (!entry.empty() && entry != "C" && entry != "POSIX") languages.push_back(entry);
            start = end + 1;
        }
    }
    // Keeps the result from being empty, also when LANGUAGE held nothing but skipped entries.
    if (languages.empty()) languages.push_back(preferredLanguage());
    return languages;
}

std::optional<std::string> Bundle::pathForResource(const std::string& name, const std::string& type) const {
    return pathForResource(name, type, {});
}

std::optional<std::string> Bundle::pathForResource(const std::string& name, const std::string& type,
                                                   const std::string& directory) const {
    if (name.empty()) return std::nullopt;
    std::string file = type.empty() ? name : name + "." + type;
    fs::path root(_path);
    if (!directory.empty()) root /= directory;
    // The first hit wins, so a file directly in the folder hides its translated versions. With a
    // directory given, the .lproj folders are looked for inside that directory.
    for (const fs::path& candidate :
         {root / file, root / (preferredLanguage() + ".lproj") / file, root / "Base.lproj" / file}) {
        if (isFile(candidate)) return candidate.string();
    }
    return std::nullopt;
}

const Dictionary& Bundle::infoDictionary() const {
    std::lock_guard<std::mutex> guard(_lock);
    // Read once and never replaced, so the returned reference stays valid after the lock is
    // released, for as long as the bundle lives. A missing list is remembered as an empty
    // dictionary and not looked for again.
    if (!_info) {
        auto value = PropertyList::readFile((fs::path(_path) / "Info.plist").string());
        _info = (value && value->isDictionary()) ? *value->dictionary() : Dictionary{};
    }
    return *_info;
}

Value Bundle::objectForInfoDictionaryKey(const std::string& key) const { return infoDictionary()[key]; }

std::string Bundle::bundleIdentifier() const { return infoDictionary()["CFBundleIdentifier"].textValue(); }

// The caller must hold _lock, and must use the reference before releasing it: a later call after a
// language change clears the map it points into.
const Dictionary& Bundle::tableLocked(const std::string& table) const {
    std::string language = preferredLanguage();
    // The cache holds one language at a time. Checking on each lookup means a new preferred
    // language takes effect without any notice to the bundles.
    if (language != _tablesLanguage) {
        _tables.clear();
        _tablesLanguage = language;
    }
    auto it = _tables.find(table);
    if (it != _tables.end()) return it->second;
    Dictionary merged;
    // Base comes first so that the language's entries replace its own; keys found only in Base
    // survive as defaults.
    for (const auto& folder : {std::string("Base.lproj"), language + ".lproj"}) {
        for (const auto& [key, value] : readTable(fs::path(_path) / folder / (table + ".strings")))
            merged.set(key, value);
    }
    // An empty result is cached as well, so a missing table costs file access once per language
    // change and not once per lookup.
    return _tables.emplace(table, std::move(merged)).first->second;
}

std::string Bundle::localizedString(const std::string& key, const std::string& fallback,
                                    const std::string& table) const {
    std::lock_guard<std::mutex> guard(_lock);
    const Dictionary& strings = tableLocked(table.empty() ? "Localizable" : table);
    // A value that isn't text is treated like a missing translation.
    if (const Value* v = strings.find(key); v && v->isText()) return v->textValue();
    return fallback.empty() ? key : fallback;
}

}  // namespace base
