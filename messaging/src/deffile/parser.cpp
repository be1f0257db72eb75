// Reading definition files: a line-oriented format of keywords, words, numbers and quoted texts, with
// blocks in braces for classes, types, tables and applications. See messaging/README.md.
#include <charconv>
#include <filesystem>
#include <limits>
#include <new>

#include "messaging/code_tables.h"
#include "messaging/definitions.h"

namespace meridan::messaging {

namespace {

// A failure that ends the reading; caught once at the top.
struct Stop {
    // path is filled only where the failing file itself must be named in the report.
    DefinitionError error;
    std::string path;
};

struct Token {
    std::string text;
    // Set for a quoted text, so a quoted "{" or keyword stays text and is never taken as a brace
    // or keyword.
    bool quoted = false;
};

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Control bytes (other than the tab) and DEL have no place in a definition file.
bool isUnknownCharacter(unsigned char c) {
    return (c < 0x20 && c != '\t') || c == 0x7F;
}

// A word runs until a blank, a quote, a comment sign or a brace, so "class{" splits into "class"
// and "{".
bool isWordChar(char c) {
    return !isBlank(c) && c != '"' && c != '#' && c != '{' && c != '}';
}

// The tokens of one line (without its line end). '#' outside a quoted text starts a comment.
std::vector<Token> tokenize(std::string_view line) {
    // The whole line is checked first, so an unknown byte fails the line even inside a quoted text
    // or a comment.
    for (const char c : line) {
        if (isUnknownCharacter(static_cast<unsigned char>(c)))
            throw Stop{DefinitionError::UnknownCharacter, {}};
    }
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (isBlank(c)) {
            ++i;
        } else if (c == '#') {
            break;
        } else if (c == '"') {
            // A quoted text has no escapes: it ends at the next quote on the same line, and an
            // unclosed quote is a syntax error; the token holds the text without its quotes,
            // possibly empty.
            const std::size_t end = line.find('"', i + 1);
            if (end == std::string_view::npos)
                throw Stop{DefinitionError::Syntax, {}};
            tokens.push_back({std::string(line.substr(i + 1, end - i - 1)), true});
            i = end + 1;
        } else if (c == '{' || c == '}') {
            tokens.push_back({std::string(1, c), false});
            ++i;
        } else {
            std::size_t end = i;
            while (end < line.size() && isWordChar(line[end]))
                ++end;
            tokens.push_back({std::string(line.substr(i, end - i)), false});
            i = end;
        }
    }
    return tokens;
}

[[noreturn]] void syntax() {
    throw Stop{DefinitionError::Syntax, {}};
}

// A name: a word of 1..kMaxNameLength characters (not a brace).
const std::string& name(const Token& t) {
    // Quoted tokens are refused, so a name never holds blanks or a comment sign.
    if (t.quoted || t.text.empty() || t.text.size() > kMaxNameLength || t.text == "{" || t.text == "}")
        syntax();
    return t.text;
}

// A path or text: a quoted text or a plain word.
const std::string& text(const Token& t) {
    // Only a bare brace is refused; a quoted "{" is ordinary text.
    if (!t.quoted && (t.text == "{" || t.text == "}"))
        syntax();
    return t.text;
}

// Parses a decimal integer within [low, high], which defaults to the full range of T; a leading
// "+" is allowed, nothing may follow the digits, and a quoted or empty token fails. For example
// "+7" gives 7, while "70000" fails for std::uint16_t as above 65535.
template <typename T>
T number(const Token& t, long long low = std::numeric_limits<T>::min(),
         long long high = std::numeric_limits<T>::max()) {
    if (t.quoted)
        syntax();
    long long value = 0;
    const char* first = t.text.data();
    const char* last = first + t.text.size();
    if (first != last && *first == '+')
        ++first;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last || first == last || value < low || value > high)
        syntax();
    return static_cast<T>(value);
}

void expectCount(const std::vector<Token>& tokens, std::size_t low, std::size_t high) {
    if (tokens.size() < low || tokens.size() > high)
        syntax();
}

// The opening line of a block ends with "{".
void expectOpening(const std::vector<Token>& tokens, std::size_t count) {
    // The count includes the brace: "class Name 3 {" is four tokens.
    if (tokens.size() != count || tokens.back().quoted || tokens.back().text != "{")
        syntax();
}

bool isClosing(const std::vector<Token>& tokens) {
    return tokens.size() == 1 && !tokens[0].quoted && tokens[0].text == "}";
}

// A relative path is taken from the folder of the file that names it, so "b.def" named in
// "sub/a.def" becomes "sub/b.def"; an absolute path passes unchanged.
std::string joinPath(const std::string& including, const std::string& path) {
    const std::filesystem::path p(path);
    if (p.is_absolute())
        return path;
    return (std::filesystem::path(including).parent_path() / p).lexically_normal().string();
}

// Reads a definition file and the files it includes into one DefinitionSet, tracking the current
// file and line for the failure report. Each line's tokens go to the handler of the block it
// stands in, which returns the block the next line belongs to; any failure is thrown as Stop.
class Reader {
  public:
    Reader(const DefinitionSources& sources, DefinitionSet& set) : sources_(sources), set_(set) {}

    // Nesting depth and the total count of files are both capped, so an include cycle ends in
    // TooManyFiles. File and line are restored only after a normal read; when a nested read throws
    // they keep the failing file and line for the report.
    void readFile(const std::string& path) {
        if (depth_ >= kMaxOpenDefinitionFiles || filesRead_ >= kMaxDefinitionFilesRead)
            throw Stop{DefinitionError::TooManyFiles, {}};
        std::optional<std::string> bytes = sources_.readFile ? sources_.readFile(path) : std::nullopt;
        if (!bytes)
            throw Stop{DefinitionError::CannotOpen, path};
        ++depth_;
        ++filesRead_;
        const std::string savedFile = file_;
        const int savedLine = line_;
        file_ = path;
        line_ = 0;
        readLines(*bytes);
        file_ = savedFile;
        line_ = savedLine;
        --depth_;
    }

    const std::string& file() const { return file_; }
    int line() const { return line_; }

    // After a failure: a record whose block was still open is left out, rather than kept half declared.
    void dropUnfinished() {
        switch (block_) {
            // A failure inside a type drops the whole class, since the type lives inside it.
            case Block::Class:
            case Block::Type:
                set_.classes.pop_back();
                break;
            case Block::Table:
                set_.tables.pop_back();
                break;
            case Block::Application:
                set_.applications.pop_back();
                break;
            case Block::None:
                break;
        }
    }

  private:
    enum class Block { None, Class, Type, Table, Application };

    void readLines(std::string_view bytes) {
        // block_ is written through the reference, so when a line throws, dropUnfinished sees the
        // block that was open; the saved outer block is restored only when the file ends normally.
        const Block outer = block_;  // an include only appears outside blocks
        Block& block = block_;
        block = Block::None;
        while (!bytes.empty()) {
            const std::size_t end = bytes.find('\n');
            std::string_view line = bytes.substr(0, end);
            // Splits at LF and strips one trailing CR, so LF and CR LF files read alike; a last
            // line without a line end is still read.
            bytes = end == std::string_view::npos ? std::string_view() : bytes.substr(end + 1);
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            ++line_;
            const std::vector<Token> tokens = tokenize(line);
            if (!tokens.empty())
                block = statement(block, tokens);
        }
        // Each file must close its own blocks, so no block spans files.
        if (block != Block::None)
            syntax();  // a block left open at the end of its file
        block = outer;
    }

    Block statement(Block block, const std::vector<Token>& tokens) {
        switch (block) {
            case Block::None:
                return topLevel(tokens);
            case Block::Class:
                return inClass(tokens);
            case Block::Type:
                return inType(tokens);
            case Block::Table:
                return inTable(tokens);
            case Block::Application:
                return inApplication(tokens);
        }
        return block;
    }

    Block topLevel(const std::vector<Token>& t) {
        // A quoted first token never matches a keyword.
        const std::string& keyword = t[0].quoted ? std::string() : t[0].text;
        if (keyword == "include") {
            expectCount(t, 2, 2);
            readFile(joinPath(file_, text(t[1])));
            return Block::None;
        }
        if (keyword == "class") {
            expectOpening(t, 4);
            set_.classes.push_back({name(t[1]), number<std::int16_t>(t[2]), {}});
            return Block::Class;
        }
        if (keyword == "codetable") {
            // "codetable Name Set1 Set2 {": a character set name longer than kMaxCharacterSetName
            // counts as a bad translation table, not a syntax error.
            expectOpening(t, 5);
            const std::string& first = name(t[2]);
            const std::string& second = name(t[3]);
            if (first.size() > kMaxCharacterSetName || second.size() > kMaxCharacterSetName)
                throw Stop{DefinitionError::BadTranslationTable, {}};
            set_.tables.push_back({name(t[1]), first, second, {}});
            return Block::Table;
        }
        if (keyword == "translation") {
            expectCount(t, 2, 2);
            // The translation file is read and checked here, so a bad file stops the parse at this
            // line; its text is kept for apply.
            translation(joinPath(file_, text(t[1])));
            return Block::None;
        }
        if (keyword == "system") {
            expectCount(t, 3, 3);
            set_.systems.push_back({name(t[1]), number<int>(t[2])});
            return Block::None;
        }
        if (keyword == "server") {
            // "server Name number system [address [text]]": the system word becomes its kind
            // through systemKind, an unknown word giving 0 rather than an error.
            expectCount(t, 4, 6);
            ServerRecord server{name(t[1]), number<int>(t[2]), systemKind(name(t[3])), {}, {}};
            if (t.size() > 4)
                server.address = text(t[4]);
            if (t.size() > 5)
                server.text = text(t[5]);
            set_.servers.push_back(std::move(server));
            return Block::None;
        }
        if (keyword == "application") {
            expectOpening(t, 3);
            DefinitionSet::App app;
            app.record.name = name(t[1]);
            set_.applications.push_back(std::move(app));
            return Block::Application;
        }
        if (keyword == "file") {
            expectCount(t, 3, 3);
            fileRecord(name(t[1]), text(t[2]));
            return Block::None;
        }
        if (keyword == "script" || keyword == "make") {
            expectCount(t, 2, 2);
            // "script" and "make" are short forms of file records of kinds SCRIPT and MAKE.
            fileRecord(keyword == "script" ? "SCRIPT" : "MAKE", text(t[1]));
            return Block::None;
        }
        syntax();
    }

    Block inClass(const std::vector<Token>& t) {
        if (isClosing(t))
            return Block::None;
        // Inside a class only "type" blocks and the closing brace may appear.
        if (t[0].quoted || t[0].text != "type")
            syntax();
        expectOpening(t, 4);
        set_.classes.back().types.push_back({name(t[1]), number<std::int16_t>(t[2]), {}});
        return Block::Type;
    }

    Block inType(const std::vector<Token>& t) {
        // Closing a type returns to its class, which then needs its own closing brace.
        if (isClosing(t))
            return Block::Class;
        // A field line is "typeName name [count]": the type name must be known to fieldTypeCode,
        // and the count is at least 1, with 1 when it is left out.
        expectCount(t, 2, 3);
        const std::string& typeName = name(t[0]);
        if (fieldTypeCode(typeName) < 0)
            syntax();
        const auto count = t.size() == 3 ? number<std::uint16_t>(t[2], 1) : std::uint16_t{1};
        set_.classes.back().types.back().fields.push_back({typeName, count, name(t[1])});
        return Block::Type;
    }

    // Rows are collected as single words, at most 16; the closing brace checks them all through
    // parseTableRows and discards the map, so a bad table fails on its closing line.
    Block inTable(const std::vector<Token>& t) {
        DefinitionSet::Table& table = set_.tables.back();
        if (isClosing(t)) {
            std::vector<std::string_view> rows(table.rows.begin(), table.rows.end());
            ByteMap forward{};
            if (!parseTableRows(rows, forward))
                throw Stop{DefinitionError::BadTranslationTable, {}};
            return Block::None;
        }
        if (t.size() != 1 || t[0].quoted || table.rows.size() >= 16)
            throw Stop{DefinitionError::BadTranslationTable, {}};
        table.rows.push_back(t[0].text);
        return Block::Table;
    }

    Block inApplication(const std::vector<Token>& t) {
        if (isClosing(t))
            return Block::None;
        DefinitionSet::App& app = set_.applications.back();
        Application& record = app.record;
        const std::string& keyword = t[0].quoted ? std::string() : t[0].text;
        // "receive|send className typeName handler": the handler must be registered with the host,
        // and an unknown one fails as DefinitionError::Other.
        if (keyword == "receive" || keyword == "send") {
            expectCount(t, 4, 4);
            const std::string& handler = name(t[3]);
            if (!sources_.isHandler || !sources_.isHandler(handler))
                throw Stop{DefinitionError::Other, {}};
            auto& list = keyword == "receive" ? app.onReceive : app.onSend;
            list.push_back({name(t[1]), name(t[2]), handler});
            return Block::Application;
        }
        expectCount(t, 2, 2);
        if (keyword == "protocol") {
            const int byName = protocolOfClassName(name(t[1]));
            // A protocol is a class-name word or else a number in the int16 range, such as "TCP"
            // or "17".
            record.protocol = byName != 0 ? byName : number<int>(t[1], -32768, 32767);
        } else if (keyword == "port") {
            record.port = number<std::uint16_t>(t[1]);
        } else if (keyword == "code") {
            record.code = number<std::uint16_t>(t[1]);
        } else if (keyword == "table") {
            record.tableName = name(t[1]);
        } else if (keyword == "fromto") {
            // fromto takes only 0 or 1.
            record.fromTo = number<std::uint8_t>(t[1], 0, 1);
        } else if (keyword == "root") {
            // root is taken relative to the definition file, not to the working directory.
            record.root = joinPath(file_, text(t[1]));
        } else if (keyword == "fiop") {
            record.fiopType = name(t[1]);
        } else if (keyword == "database") {
            record.database = text(t[1]);
        } else if (keyword == "open" || keyword == "close") {
            const std::string& callback = name(t[1]);
            if (!sources_.isCallback || !sources_.isCallback(callback))
                throw Stop{DefinitionError::Other, {}};
            (keyword == "open" ? app.openCallbacks : app.closeCallbacks).push_back(callback);
        } else {
            syntax();
        }
        return Block::Application;
    }

    void translation(const std::string& path) {
        std::optional<std::string> bytes = sources_.readFile ? sources_.readFile(path) : std::nullopt;
        if (!bytes)
            throw Stop{DefinitionError::BadTranslationTable, path};
        CodeTables check;
        // The check loads into a throwaway CodeTables, so validation changes no context's tables.
        if (check.loadText(*bytes, "check") == nullptr)
            throw Stop{DefinitionError::BadTranslationTable, {}};
        set_.translations.push_back({path, std::move(*bytes)});
    }

    void fileRecord(const std::string& kindWord, const std::string& fileName) {
        // Accepts the same words as kFileKindWords, so a file line with any other kind word is a
        // syntax error rather than a record addFile would refuse.
        if (kindWord != "SOURCE" && kindWord != "INCLUDE" && kindWord != "SCRIPT" && kindWord != "MAKE" &&
            kindWord != "OTHER")
            syntax();
        set_.files.push_back({kindWord, fileName, fileKind(fileName)});
    }

    const DefinitionSources& sources_;
    DefinitionSet& set_;
    std::string file_;
    int line_ = 0;
    // depth_ counts the files open now, filesRead_ every file opened in this parse.
    int depth_ = 0;
    int filesRead_ = 0;
    Block block_ = Block::None;
};

}  // namespace

// Returns whatever was read together with an optional failure; Stop and bad_alloc are caught here,
// and the record whose block was open is dropped first.
DefinitionResult parseDefinitions(const std::string& path, const DefinitionSources& sources) {
    DefinitionResult result;
    Reader reader(sources, result.set);
    try {
        reader.readFile(path);
    } catch (const Stop& stop) {
        reader.dropUnfinished();
        // A file that cannot be opened at all is named with line 0 as the file being read.
        const bool topFile = reader.file().empty();
        result.failure =
            DefinitionFailure{stop.error, topFile ? path : reader.file(), reader.line(), stop.path};
    } catch (const std::bad_alloc&) {
        reader.dropUnfinished();
        // On a memory failure the current file and line still tell where reading stopped.
        result.failure = DefinitionFailure{DefinitionError::OutOfMemory, reader.file(), reader.line(), {}};
    }
    return result;
}

}  // namespace meridan::messaging
