/*
 * Drives a CScintillaWnd on the offscreen platform through Scintilla messages, key presses and
 * mouse clicks, and checks what the editor reports back. SetUp configures the editor, selects the
 * C++ lexer and a keyword list, and waits until the window is exposed. Tests load text with
 * LoadText and force styling with SCI_COLOURISE before they read styles, fold levels or pixels.
 * They query state through the get and property helpers. lexerForPath is tested on its own,
 * without a window.
 */
#include "rules/ui/scintillawnd.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using meridan::rules::CScintillaWnd;
using meridan::rules::lexerForPath;
using meridan::rules::scintillaColour;
using Sci = QsciScintillaBase;

// An editor set up as the rule page sets it up, shown on the offscreen platform.
class Editor : public testing::Test {
  protected:
    void SetUp() override {
        editor.resize(500, 300);
        editor.SetupEditor();
        editor.SetLexer(CScintillaWnd::kCppLexer);
        editor.SetKeywords("S_SUPERTREND T_PIPSTEP R_B P_H4 ");
        editor.show();
        // Waiting for exposure gives greenPixels a painted viewport to grab, and gives the margin
        // clicks a laid-out window to land on.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    }
    // Serves the getters whose answer is the return value itself, with at most one wParam
    // argument.
    long get(unsigned int message, unsigned long wParam = 0) { return editor.SendScintilla(message, wParam); }
    std::string property(const char* name) {
        // SCI_GETPROPERTY with a null buffer returns only the value's length. The second call
        // fills a buffer of length + 1, which leaves room for the terminating zero, and the resize
        // drops that zero. For the value "1" the length is 1, the buffer holds 2 bytes and the
        // result is "1".
        const long length =
            editor.SendScintilla(Sci::SCI_GETPROPERTY, name, static_cast<const char*>(nullptr));
        std::string value(static_cast<std::size_t>(length) + 1, '\0');
        editor.SendScintilla(Sci::SCI_GETPROPERTY, reinterpret_cast<uintptr_t>(name), value.data());
        value.resize(static_cast<std::size_t>(length));
        return value;
    }
    // Pixels of the brace-highlight green in what the editor shows.
    int greenPixels() {
        // Styling the whole document (0 to -1) and running the event loop once put the brace
        // highlight into the grabbed image. Only exact pure green is counted, which is the
        // STYLE_BRACELIGHT background checked in the first test.
        editor.SendScintilla(Sci::SCI_COLOURISE, 0, -1);
        QTest::qWait(0);
        const QImage image = editor.viewport()->grab().toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += image.pixelColor(x, y) == QColor(0, 255, 0) ? 1 : 0;
        return count;
    }
    void setCaretAfter(const char* text) {
        editor.LoadText(text);
        // The caret goes to the end of the text, so the last character sits just before it. For
        // "if (a)" the caret lands at 6, right after ")". processEvents lets the editor react to
        // the move.
        editor.SendScintilla(Sci::SCI_GOTOPOS, std::string(text).size());
        QCoreApplication::processEvents();
    }

    CScintillaWnd editor;
};

TEST_F(Editor, SetupReadsBackThroughScintillasGetters) {
    struct Expect {
        const char* what;
        long long actual;
        long long expected;
    };
    // Margin 0 is expected to be three digit widths plus 4 pixels. If "9" measures 8 pixels, the
    // width is 3 * 8 + 4 = 28.
    const long lineNumberWidth = 3 * editor.SendScintilla(Sci::SCI_TEXTWIDTH, Sci::STYLE_LINENUMBER, "9") + 4;
    // Each row pairs a read-back with the value SetupEditor should have set. The fold mask is cast
    // to 32 bits because SC_MASK_FOLDERS has its top bit set, so a sign-extended return still
    // compares equal. Markers 25 to 31 are Scintilla's fold markers. Only the open and closed
    // folder markers get symbols; the rest stay empty.
    const Expect expectations[] = {
        {"indentation guides", get(Sci::SCI_GETINDENTATIONGUIDES), 1},
        {"tab width", get(Sci::SCI_GETTABWIDTH), 3},
        {"indent", get(Sci::SCI_GETINDENT), 3},
        {"caret period", get(Sci::SCI_GETCARETPERIOD), 400},
        {"fold margin mask", static_cast<std::uint32_t>(get(Sci::SCI_GETMARGINMASKN, 2)),
         Sci::SC_MASK_FOLDERS},
        {"modification events", get(Sci::SCI_GETMODEVENTMASK),
         Sci::SC_MOD_INSERTTEXT | Sci::SC_MOD_DELETETEXT},
        {"fold margin sensitive", get(Sci::SCI_GETMARGINSENSITIVEN, 2), 1},
        {"folder open marker", get(Sci::SCI_MARKERSYMBOLDEFINED, 31), Sci::SC_MARK_MINUS},
        {"folder marker", get(Sci::SCI_MARKERSYMBOLDEFINED, 30), Sci::SC_MARK_PLUS},
        {"marker 29", get(Sci::SCI_MARKERSYMBOLDEFINED, 29), Sci::SC_MARK_EMPTY},
        {"marker 28", get(Sci::SCI_MARKERSYMBOLDEFINED, 28), Sci::SC_MARK_EMPTY},
        {"marker 27", get(Sci::SCI_MARKERSYMBOLDEFINED, 27), Sci::SC_MARK_EMPTY},
        {"marker 26", get(Sci::SCI_MARKERSYMBOLDEFINED, 26), Sci::SC_MARK_EMPTY},
        {"marker 25", get(Sci::SCI_MARKERSYMBOLDEFINED, 25), Sci::SC_MARK_EMPTY},
        {"marker 0", get(Sci::SCI_MARKERSYMBOLDEFINED, 0), Sci::SC_MARK_CIRCLE},
        {"style 0", get(Sci::SCI_STYLEGETFORE, 0), scintillaColour(0, 0, 0)},
        {"line comment", get(Sci::SCI_STYLEGETFORE, 2), scintillaColour(0, 64, 0)},
        {"keyword", get(Sci::SCI_STYLEGETFORE, 5), scintillaColour(0, 0, 255)},
        {"string", get(Sci::SCI_STYLEGETFORE, 6), scintillaColour(200, 20, 0)},
        {"preprocessor", get(Sci::SCI_STYLEGETFORE, 9), scintillaColour(0, 0, 255)},
        {"operator", get(Sci::SCI_STYLEGETFORE, 10), scintillaColour(255, 0, 64)},
        {"identifier", get(Sci::SCI_STYLEGETFORE, 11), scintillaColour(0, 0, 0)},
        {"brace light", get(Sci::SCI_STYLEGETBACK, Sci::STYLE_BRACELIGHT), scintillaColour(0, 255, 0)},
        {"line ends", get(Sci::SCI_GETEOLMODE), Sci::SC_EOL_LF},
        {"line numbers", get(Sci::SCI_GETMARGINWIDTHN, 0), lineNumberWidth},
        {"selection margin", get(Sci::SCI_GETMARGINWIDTHN, 1), 16},
        {"folding margin", get(Sci::SCI_GETMARGINWIDTHN, 2), 16},
        {"lexer", get(Sci::SCI_GETLEXER), Sci::SCLEX_CPP},
    };
    // EXPECT rather than ASSERT, so every mismatched setting is reported, each one tagged with its
    // name.
    for (const auto& e : expectations)
        EXPECT_EQ(e.actual, e.expected) << e.what;
    for (const char* name :
         {"fold", "fold.html", "fold.html.preprocessor", "fold.comment", "fold.at.else", "fold.flags",
          "fold.preprocessor", "styling.within.preprocessor", "asp.default.language"})
        EXPECT_EQ(property(name), "1") << name;
}

TEST_F(Editor, KeywordListWordsAreColouredAsKeywords) {
    // S_SUPERTREND is in the keyword list from SetUp and S_OTHER is not. Offset 13 is the first
    // letter of S_OTHER: 12 letters and then a space.
    editor.LoadText("S_SUPERTREND S_OTHER;\n");
    editor.SendScintilla(Sci::SCI_COLOURISE, 0, -1);
    EXPECT_EQ(get(Sci::SCI_GETSTYLEAT, 0), 5) << "keyword";       // SCE_C_WORD
    EXPECT_EQ(get(Sci::SCI_GETSTYLEAT, 13), 11) << "identifier";  // SCE_C_IDENTIFIER

    // Back from another lexer, the keywords and the folding properties are there again.
    editor.SetLexer(Sci::SCLEX_NULL);
    editor.SetLexer(CScintillaWnd::kCppLexer);
    editor.SendScintilla(Sci::SCI_COLOURISE, 0, -1);
    EXPECT_EQ(get(Sci::SCI_GETSTYLEAT, 0), 5) << "keyword after a lexer change";
    editor.LoadText("void f() {\n}\n");
    editor.SendScintilla(Sci::SCI_COLOURISE, 0, -1);
    EXPECT_TRUE(get(Sci::SCI_GETFOLDLEVEL, 0) & Sci::SC_FOLDLEVELHEADERFLAG) << "folding after a lexer change";
}

// With the caret at the end of "rule", Ctrl+S must emit saveRequested once, insert no "s" and
// leave the document unmodified. The plain S afterwards shows that the key still types normally.
TEST_F(Editor, CtrlSInsertsNothingAndAsksForOneSave) {
    editor.LoadText("rule\n");
    editor.SendScintilla(Sci::SCI_GOTOPOS, 4);
    QSignalSpy saves(&editor, &CScintillaWnd::saveRequested);
    QTest::keyClick(&editor, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(saves.count(), 1);
    EXPECT_EQ(editor.Text(), "rule\n");
    EXPECT_FALSE(editor.IsModified());
    QTest::keyClick(&editor, Qt::Key_S);
    EXPECT_EQ(editor.Text(), "rules\n");
    EXPECT_EQ(saves.count(), 1);
}

TEST_F(Editor, BraceBeforeTheCaretAndItsPartnerAreHighlightedGreen) {
    // In "if (a)" the ")" before the caret has its partner "(". In "if a)" the ")" has no partner.
    // In "if (a) b" the character before the caret is no brace at all.
    setCaretAfter("if (a)");
    EXPECT_GT(greenPixels(), 0) << "matched";
    setCaretAfter("if a)");
    EXPECT_EQ(greenPixels(), 0) << "unmatched";
    setCaretAfter("if (a) b");
    EXPECT_EQ(greenPixels(), 0) << "no brace before the caret";
}

TEST_F(Editor, ClickInTheFoldingMarginFoldsAndUnfoldsTheBlock) {
    editor.LoadText("void R_B_RULE() {\n    x = 1;\n    y = 2;\n}\n");
    editor.SendScintilla(Sci::SCI_COLOURISE, 0, -1);
    const int x = static_cast<int>(get(Sci::SCI_GETMARGINWIDTHN, 0) + get(Sci::SCI_GETMARGINWIDTHN, 1)) + 8;
    const int y = static_cast<int>(get(Sci::SCI_TEXTHEIGHT, 0)) / 2;
    QTest::mouseClick(editor.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
    EXPECT_EQ(get(Sci::SCI_GETFOLDEXPANDED, 0), 0);
    EXPECT_EQ(get(Sci::SCI_GETLINEVISIBLE, 1), 0);
    QTest::mouseClick(editor.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
    EXPECT_EQ(get(Sci::SCI_GETFOLDEXPANDED, 0), 1);
    EXPECT_EQ(get(Sci::SCI_GETLINEVISIBLE, 1), 1);
}

TEST_F(Editor, LoadTextMarksTheDocumentUnmodifiedWithTheCaretAtTheStart) {
    // The caret is at 0 after the load, so the X key inserts at the start and gives "xa\nb\n".
    // MarkSaved then clears the modified flag.
    editor.LoadText("a\nb\n");
    EXPECT_FALSE(editor.IsModified());
    EXPECT_EQ(get(Sci::SCI_GETCURRENTPOS), 0);
    QTest::keyClick(&editor, Qt::Key_X);
    EXPECT_TRUE(editor.IsModified());
    EXPECT_EQ(editor.Text(), "xa\nb\n");
    editor.MarkSaved();
    EXPECT_FALSE(editor.IsModified());
}

// Only a final extension picks the lexer, and ".H" counts the same as lower case. A name with no
// extension, or with ".cpp" only in a directory part, gets SCLEX_NULL.
TEST(EditorLexer, ChosenByTheFilesExtension) {
    EXPECT_EQ(lexerForPath("/t/R_A.cpp"), Sci::SCLEX_CPP);
    EXPECT_EQ(lexerForPath("RuleNames.H"), Sci::SCLEX_CPP);
    EXPECT_EQ(lexerForPath("makefile"), Sci::SCLEX_NULL);
    EXPECT_EQ(lexerForPath("notes.txt"), Sci::SCLEX_NULL);
    EXPECT_EQ(lexerForPath("dir.cpp/notes"), Sci::SCLEX_NULL);
}

}  // namespace
