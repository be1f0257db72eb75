/*
 * Checks the definition-file parser and the loading of its records into a messaging context.
 * parseDefinitions reads through a DefinitionSources whose readFile looks paths up in a map and
 * whose two predicates accept a fixed set of handler and callback names. Its result holds the
 * records read so far and, at the first error, a failure whose text names the file and line.
 * Failure cases check that exact text and how many records read before the error stay in the set.
 * The DefinitionLoading tests go through MessagingContext::initialize with real files, and
 * register names before initialize so the names the file uses resolve.
 */
#include "messaging/definitions.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "messaging/context.h"
#include "test_support.h"

using namespace meridan::messaging;
using messaging_test::TraceDir;

namespace {

// Files by name, and the names the host registered.
DefinitionSources inMemory(std::map<std::string, std::string> files) {
    // The map is moved into the lambda, so the sources own their files and outlive the caller's
    // map. A path not in the map gives nullopt, which the parser reports as a file it cannot open.
    DefinitionSources sources;
    sources.readFile = [files = std::move(files)](const std::string& path) -> std::optional<std::string> {
        const auto it = files.find(path);
        return it == files.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    // Handler and callback names are checked apart, so a name accepted as a handler, such as
    // onOrder, is still refused where a callback is expected.
    sources.isHandler = [](std::string_view name) { return name == "onOrder" || name == "beforeOrder"; };
    sources.isCallback = [](std::string_view name) { return name == "opened" || name == "closed"; };
    return sources;
}

// Each row gets four spaces of indent and a newline, so one row takes 37 characters with a
// 32-character row. The table_of_15_rows case relies on that length to drop exactly the first row.
std::string sixteenRows(const std::string& row) {
    std::string rows;
    for (int i = 0; i < 16; ++i)
        rows += "    " + row + "\n";
    return rows;
}

// Thirty-two hex digits make one row of sixteen byte values, and sixteen rows make the 256 entries
// of a code table.
const std::string kZeroRow(32, '0');

// One file of every record kind, with an include, a translation file and relative paths, all
// parsed in a single call.
TEST(DefinitionFile, ReadsEveryKindOfRecord) {
    const std::string main =
        "# orders of the host\n"
        "class Orders 31000 {\n"
        "  type NewOrder 1 {\n"
        "    LONG Identity\n"
        "    CHAR Side 3\n"
        "    STRING_T Note\n"
        "    LONG Prices 10   # ten of them\n"
        "  }\n"
        "  type Cancel 2 {\n"
        "  }\n"
        "}\n"
        "codetable Plain EBC WIN {\n" +
        sixteenRows(kZeroRow) +
        "}\n"
        "translation \"tables/latin.xlt\"\n"
        "system MVS 3\n"
        "server HOST1 7 UNIX 10.0.0.1 \"first host\"\n"
        "server HOST2 8 VM\n"
        "include \"more/apps.def\"\n"
        "file SOURCE \"rules/R_A.cpp\"\n"
        "script \"build.sc\"\n"
        "make \"rules.mk\"\n";
    // Read through the include in main.def, so its relative paths resolve against defs/more rather
    // than defs.
    const std::string apps =
        "application Orders {\n"
        "  protocol FIXED\n"
        "  port 5000\n"
        "  code 7\n"
        "  table Plain\n"
        "  fromto 1\n"
        "  root \"shared\"\n"
        "  open opened\n"
        "  close closed\n"
        "  receive Orders NewOrder onOrder\n"
        "  send Orders NewOrder beforeOrder\n"
        "}\n"
        "application Plain {\n"
        "}\n";
    // Paths are given as the parser will form them: each included or named file is looked up
    // relative to the folder of the file that names it.
    const DefinitionResult r =
        parseDefinitions("defs/main.def", inMemory({{"defs/main.def", main},
                                                    {"defs/more/apps.def", apps},
                                                    {"defs/tables/latin.xlt", "850\n1252\n82 = E9\n"}}));
    // The streamed text is built only when the assertion fails, that is only when a failure is
    // present, so dereferencing it here is sound.
    ASSERT_FALSE(r.failure) << r.failure->text();

    ASSERT_EQ(r.set.classes.size(), 1u);
    const DefinitionSet::Class& orders = r.set.classes[0];
    EXPECT_EQ(orders.name, "Orders");
    EXPECT_EQ(orders.number, 31000);
    ASSERT_EQ(orders.types.size(), 2u);
    ASSERT_EQ(orders.types[0].fields.size(), 4u);
    // Fields keep their order of declaration, and a field written without a count keeps whatever
    // default count the parser sets; only the counts written in the file are checked here.
    EXPECT_EQ(orders.types[0].fields[1].typeName, "CHAR");
    EXPECT_EQ(orders.types[0].fields[1].count, 3);
    EXPECT_EQ(orders.types[0].fields[2].typeName, "STRING_T");
    EXPECT_EQ(orders.types[0].fields[3].count, 10);
    EXPECT_TRUE(orders.types[1].fields.empty());

    ASSERT_EQ(r.set.tables.size(), 1u);
    EXPECT_EQ(r.set.tables[0].rows.size(), 16u);
    ASSERT_EQ(r.set.translations.size(), 1u);
    // The translation path is "tables/latin.xlt" joined to the folder of defs/main.def.
    EXPECT_EQ(r.set.translations[0].path, "defs/tables/latin.xlt");

    ASSERT_EQ(r.set.systems.size(), 1u);
    EXPECT_EQ(r.set.systems[0].number, 3);
    ASSERT_EQ(r.set.servers.size(), 2u);
    // The system word UNIX gives kind 1 and VM gives 3. The fourth word is the address, and a
    // quoted text may follow it; HOST2 has neither, so its address is empty.
    EXPECT_EQ(r.set.servers[0].systemKind, 1);
    EXPECT_EQ(r.set.servers[0].address, "10.0.0.1");
    EXPECT_EQ(r.set.servers[0].text, "first host");
    EXPECT_EQ(r.set.servers[1].systemKind, 3);
    EXPECT_EQ(r.set.servers[1].address, "");

    ASSERT_EQ(r.set.applications.size(), 2u);
    const DefinitionSet::App& app = r.set.applications[0];
    // The protocol word FIXED is turned into a number here, rather than kept as text.
    EXPECT_EQ(app.record.protocol, 10000);
    EXPECT_EQ(app.record.port, 5000);
    EXPECT_EQ(app.record.code, 7);
    EXPECT_EQ(app.record.tableName, "Plain");
    EXPECT_EQ(app.record.fromTo, 1);
    // "shared" is named in defs/more/apps.def, so it becomes defs/more/shared; a path relative to
    // main.def would give defs/shared.
    EXPECT_EQ(app.record.root, "defs/more/shared") << "relative to the file that names it";
    EXPECT_EQ(app.openCallbacks, std::vector<std::string>{"opened"});
    EXPECT_EQ(app.closeCallbacks, std::vector<std::string>{"closed"});
    ASSERT_EQ(app.onReceive.size(), 1u);
    EXPECT_EQ(app.onReceive[0].typeName, "NewOrder");
    EXPECT_EQ(app.onSend[0].name, "beforeOrder");
    // The second application has an empty block, so every field of its record keeps its default,
    // and the protocol default is checked here.
    EXPECT_EQ(r.set.applications[1].record.protocol, 30000) << "DG unless the file says otherwise";

    // The file, script and make records all land in one list in file order, each with a kind word
    // and a kind number; script and make supply their own words.
    ASSERT_EQ(r.set.files.size(), 3u);
    EXPECT_EQ(r.set.files[0].kindWord, "SOURCE");
    EXPECT_EQ(r.set.files[0].kind, 1);
    EXPECT_EQ(r.set.files[1].kindWord, "SCRIPT");
    EXPECT_EQ(r.set.files[1].kind, 3);
    EXPECT_EQ(r.set.files[2].kindWord, "MAKE");
    EXPECT_EQ(r.set.files[2].kind, 7);
}

// A file that fails, the text of the failure, and what was read before it.
struct FailureCase {
    // Names the test instance, through the name generator given at instantiation.
    const char* label;
    std::map<std::string, std::string> files;
    std::string text;
    // How many system records the set should still hold when the failure is returned.
    std::size_t systemsRead;
};

class DefinitionFailures : public testing::TestWithParam<FailureCase> {};

TEST_P(DefinitionFailures, StopWithTheirTextAndKeepWhatCameBefore) {
    const FailureCase& c = GetParam();
    // Every case parses from "main.def", so the failure texts name it unless the error lies inside
    // an included file.
    const DefinitionResult r = parseDefinitions("main.def", inMemory(c.files));
    ASSERT_TRUE(r.failure);
    EXPECT_EQ(r.failure->text(), c.text);
    EXPECT_EQ(r.set.systems.size(), c.systemsRead);
}

// Texts are compared byte for byte, including the Latin-1 accents and the trailing newline.
INSTANTIATE_TEST_SUITE_P(
    Texts, DefinitionFailures,
    testing::Values(
        FailureCase{
            "file_missing", {}, "[File : main.def][line : 0] Impossible d'ouvrir le fichier main.def\n", 0},
        FailureCase{"include_missing",
                    {{"main.def", "system A 1\ninclude \"sub/none.def\"\nsystem B 2\n"}},
                    "[File : main.def][line : 2] Impossible d'ouvrir le fichier sub/none.def\n",
                    1},
        FailureCase{"bad_number",
                    {{"main.def", "system A 1\nsystem B two\nsystem C 3\n"}},
                    "[File : main.def][line : 2] Erreur de syntaxe\n",
                    1},
        FailureCase{"unknown_keyword",
                    {{"main.def", "\n\nsystems A 1\n"}},
                    "[File : main.def][line : 3] Erreur de syntaxe\n",
                    0},
        FailureCase{"class_without_brace",
                    {{"main.def", "class Orders 31000\n"}},
                    "[File : main.def][line : 1] Erreur de syntaxe\n",
                    0},
        FailureCase{"class_number_beyond_16_bits",
                    {{"main.def", "class Orders 40000 {\n}\n"}},
                    "[File : main.def][line : 1] Erreur de syntaxe\n",
                    0},
        FailureCase{"unknown_field_type",
                    {{"main.def", "class C 1 {\ntype T 1 {\nINTEGER X\n}\n}\n"}},
                    "[File : main.def][line : 3] Erreur de syntaxe\n",
                    0},
        FailureCase{"field_count_zero",
                    {{"main.def", "class C 1 {\ntype T 1 {\nLONG X 0\n}\n}\n"}},
                    "[File : main.def][line : 3] Erreur de syntaxe\n",
                    0},
        FailureCase{"block_left_open",
                    {{"main.def", "system A 1\napplication X {\nport 1\n"}},
                    "[File : main.def][line : 3] Erreur de syntaxe\n",
                    1},
        FailureCase{"text_without_end",
                    {{"main.def", "file SOURCE \"a.cpp\n"}},
                    "[File : main.def][line : 1] Erreur de syntaxe\n",
                    0},
        FailureCase{"control_character",
                    {{"main.def", "system A 1\nsystem B\x01 2\n"}},
                    "[File : main.def][line : 2] Caract\xE8re Inconnu\n",
                    1},
        FailureCase{"includes_itself",
                    {{"main.def", "system A 1\ninclude \"main.def\"\n"}},
                    "[File : main.def][line : 2] Nombre Maximum de fichiers atteint...\n",
                    kMaxOpenDefinitionFiles},
        FailureCase{"table_of_15_rows",
                    {{"main.def", "codetable T A B {\n" + sixteenRows(kZeroRow).substr(37) + "}\n"}},
                    "[File : main.def][line : 17] Table de Translation incorrecte\n",
                    0},
        FailureCase{"table_row_not_hex",
                    {{"main.def", "codetable T A B {\n" + sixteenRows(std::string(31, '0') + "x") + "}\n"}},
                    "[File : main.def][line : 18] Table de Translation incorrecte\n",
                    0},
        FailureCase{"table_set_name_of_7",
                    {{"main.def", "codetable T ABCDEFG B {\n}\n"}},
                    "[File : main.def][line : 1] Table de Translation incorrecte\n",
                    0},
        FailureCase{"translation_file_missing",
                    {{"main.def", "translation none.xlt\n"}},
                    "[File : main.def][line : 1] Table de Translation incorrecte\n",
                    0},
        FailureCase{"translation_file_without_pair",
                    {{"main.def", "translation t.xlt\n"}, {"t.xlt", "850\n"}},
                    "[File : main.def][line : 1] Table de Translation incorrecte\n",
                    0},
        FailureCase{"handler_not_registered",
                    {{"main.def", "application X {\nreceive DG List anySymbol\n}\n"}},
                    "[File : main.def][line : 2] Une erreur non r\xE9"
                    "f\xE9renc\xE9"
                    "e vient de se produire\n",
                    0},
        FailureCase{"callback_not_registered",
                    {{"main.def", "application X {\nopen onOrder\n}\n"}},
                    "[File : main.def][line : 2] Une erreur non r\xE9"
                    "f\xE9renc\xE9"
                    "e vient de se produire\n",
                    0},
        FailureCase{"error_inside_an_include",
                    {{"main.def", "system A 1\ninclude \"b.def\"\n"}, {"b.def", "system B 2\nfromto 1\n"}},
                    "[File : b.def][line : 2] Erreur de syntaxe\n",
                    2}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(DefinitionFile, IncludeFanOutIsBounded) {
    // Each level includes the next one twice: without a bound on files read in all this would not end.
    std::map<std::string, std::string> files;
    // Levels 0 to kMax-2 each include the next level twice, so the deepest file opens with exactly
    // kMax files nested.
    for (int level = 0; level < kMaxOpenDefinitionFiles - 1; ++level) {
        const std::string next = "l" + std::to_string(level + 1) + ".def";
        files["l" + std::to_string(level) + ".def"] = "include " + next + "\ninclude " + next + "\n";
    }
    files["l" + std::to_string(kMaxOpenDefinitionFiles - 1) + ".def"] = "system S 1\n";
    const DefinitionResult r = parseDefinitions("l0.def", inMemory(files));
    ASSERT_FALSE(r.failure) << r.failure->text();
    // Each level doubles the reads, so the leaf holding the one system record is read 2^(kMax-1)
    // times; with kMax of 4 that is 8 records.
    EXPECT_EQ(r.set.systems.size(), 1u << (kMaxOpenDefinitionFiles - 1));

    // The same tree with a fan of four gives far more reads than the doubled one and must stop
    // with TooManyFiles rather than run on.
    for (int level = 0; level < kMaxOpenDefinitionFiles - 1; ++level) {
        std::string fan;
        for (int i = 0; i < 4; ++i)
            fan += "include l" + std::to_string(level + 1) + ".def\n";
        files["l" + std::to_string(level) + ".def"] = fan;
    }
    const DefinitionResult wide = parseDefinitions("l0.def", inMemory(files));
    ASSERT_TRUE(wide.failure);
    EXPECT_EQ(wide.failure->error, DefinitionError::TooManyFiles);
}

TEST(DefinitionKinds, SystemAndFileKindsByName) {
    // The system word is matched case by case: "unix" gives 0, while "UNIX" in a definition file
    // gives 1.
    EXPECT_EQ(systemKind("AS400"), 4);
    EXPECT_EQ(systemKind("HP-UX"), 7);
    EXPECT_EQ(systemKind("unix"), 0);
    // The file kind comes from the extension, with no regard to case, as "a.CPP" shows. A name
    // with no extension counts as text like ".txt", and an unknown extension gives 0.
    EXPECT_EQ(fileKind("a.CPP"), 1);
    EXPECT_EQ(fileKind("a.xf"), 5);
    EXPECT_EQ(fileKind("rules.zelk"), 0);
    EXPECT_EQ(fileKind("README"), 4);
    EXPECT_EQ(fileKind("a.txt"), 4);
    // The class name is matched with case kept, so "dg" gives 0.
    EXPECT_EQ(protocolOfClassName("STORE"), -30000);
    EXPECT_EQ(protocolOfClassName("MT"), 2010);
    EXPECT_EQ(protocolOfClassName("dg"), 0);
}

// Loading through initialize, from files on disk.
class DefinitionLoading : public TraceDir {
  protected:
    // Increments the int its user pointer names, so the test can see that the stored handler
    // carries the value given at registration.
    static void onOrder(Message*, Connection*, void* user) { ++*static_cast<int*>(user); }
    static void opened(Connection*, void*) {}
};

TEST_F(DefinitionLoading, InitializeCreatesTheRecordsAndReplacesBuiltInClasses) {
    // The class number 2010 is the same number protocolOfClassName gives for "MT", so loading
    // Quotes displaces that built-in class.
    ASSERT_TRUE(meridan::textfile::write(
        dir() / "site.def",
        "class Quotes 2010 {\n  type Tick 1 {\n    DOUBLE Price\n  }\n}\n"
        "codetable Mirror EBC WIN {\n" +
            sixteenRows("000102030405060708090A0B0C0D0E0F") +
            "}\n"
            "server localhost 1 UNIX\n"
            "application Quotes {\n  root \"files\"\n  open opened\n  receive Quotes Tick onOrder\n}\n"));
    MessagingContext context;
    int calls = 0;
    // Registration returns 1 here and must come before initialize, because initialize resolves
    // every handler and callback name the file uses.
    ASSERT_EQ(context.registerHandlerName("onOrder", onOrder, &calls), 1);
    ASSERT_EQ(context.registerCallbackName("opened", opened, nullptr), 1);
    // Returns 1 when the file loads without error and -1 when it fails.
    ASSERT_EQ(context.initialize(false, "site", 0, (dir() / "site.def").string()), 1);
    EXPECT_TRUE(newReports().empty());

    EXPECT_EQ(context.registry().findClass("MT"), nullptr) << "Quotes took the number 2010";
    ASSERT_NE(context.registry().findTypeByNumber(2010, 1), nullptr);
    EXPECT_EQ(context.registry().findTypeByNumber(2010, 1)->name(), "Tick");
    ASSERT_NE(context.codeTables().find("Mirror"), nullptr);
    // Every row is 00 to 0F, so entry 0x10, the first of the second row, maps back to 0x00.
    EXPECT_EQ(context.codeTables().find("Mirror")->forward()[0x10], 0x00);
    ASSERT_EQ(context.definitions().servers().size(), 1u);
    // The server named localhost is stored with its resolved address rather than its name.
    EXPECT_EQ(context.definitions().servers()[0].address, "127.0.0.1") << "resolved from its name";

    const Application* app = context.definitions().findApplication("Quotes");
    ASSERT_NE(app, nullptr);
    // The root "files" becomes a path under the directory that holds site.def.
    EXPECT_EQ(app->root, (dir() / "files").string());
    ASSERT_EQ(app->openCallbacks.size(), 1u);
    ASSERT_EQ(app->onReceive.size(), 1u);
    // The message and connection are null here; onOrder only uses the user value, which points at
    // calls.
    app->onReceive[0].fn(nullptr, nullptr, app->onReceive[0].user);
    EXPECT_EQ(calls, 1) << "the handler registered under the name, with its value";
}

TEST_F(DefinitionLoading, AFailingFileMakesInitializeFailAndKeepsWhatCameBefore) {
    ASSERT_TRUE(
        meridan::textfile::write(dir() / "site.def",
                                 "system Before 1\napplication A {\nreceive DG List unknownSymbol\n}\n"
                                 "system After 2\n"));
    MessagingContext context;
    // initialize fails with -1 and writes a single report carrying the parser's failure text with
    // its file and line.
    EXPECT_EQ(context.initialize(false, {}, 0, (dir() / "site.def").string()), -1);
    const std::string file = (dir() / "site.def").string();
    EXPECT_EQ(newReports(), std::vector<std::string>{"    TEOS0001LEX [File : " + file +
                                                     "][line : 3] Une erreur non r\xE9"
                                                     "f\xE9renc\xE9"
                                                     "e vient de se produire  $"});
    // The records before the failing application, "Before", are kept; the application itself and
    // everything after it are dropped.
    ASSERT_EQ(context.definitions().systems().size(), 1u);
    EXPECT_EQ(context.definitions().systems()[0].name, "Before");
    EXPECT_EQ(context.definitions().findApplication("A"), nullptr);
    EXPECT_TRUE(context.isInitialized()) << "usable with what was read";

    // A second initialize on a missing file also fails, and it leaves no record of the first load.
    EXPECT_EQ(context.initialize(false, {}, 0, (dir() / "none.def").string()), -1);
    EXPECT_EQ(context.definitions().systems().size(), 0u) << "a new initialize starts afresh";
}

TEST_F(DefinitionLoading, AMissingTranslationFileIsReportedAsSuch) {
    ASSERT_TRUE(meridan::textfile::write(dir() / "site.def", "translation \"gone.xlt\"\n"));
    MessagingContext context;
    // A missing translation file gives two reports: a short one of its own, then the parser's
    // text.
    EXPECT_EQ(context.initialize(false, {}, 0, (dir() / "site.def").string()), -1);
    const std::vector<std::string> reports = newReports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], "    TEXF001 $");
    EXPECT_NE(reports[1].find("Table de Translation incorrecte"), std::string::npos);
}

}  // namespace
