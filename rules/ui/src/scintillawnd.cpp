/*
 * Wraps QsciScintilla as a rule editor driven by raw Scintilla messages. SetupEditor sets tabs,
 * folding, C/C++ style colours, brace highlighting, LF line ends and three margins: line numbers,
 * selection and folding. The lexer properties and keywords are kept so that SetLexer can send them
 * again after each lexer change. LoadText and MarkSaved set the save point that IsModified
 * compares against. Ctrl+S becomes the saveRequested signal, caret moves highlight matching
 * braces, and clicks in the fold margin toggle folds. lexerForPath chooses the C++ lexer by file
 * extension.
 */
#include "rules/ui/scintillawnd.h"

#include <QKeyEvent>

#include <array>
#include <cctype>

namespace meridan::rules {

namespace {

using Sci = QsciScintillaBase;

// Scintilla's lexer-property names that the set-up switches on.
constexpr std::array<const char*, 9> kOnProperties = {
    "fold",       "fold.html",         "fold.html.preprocessor",      "fold.comment",        "fold.at.else",
    "fold.flags", "fold.preprocessor", "styling.within.preprocessor", "asp.default.language"};

// A lexer style number with the foreground colour given to it.
struct StyleColour {
    int style;
    long colour;
};
// C/C++ lexer: default and identifiers black, line comments dark green, keywords and preprocessor blue,
// strings dark orange-red, operators red.
constexpr std::array<StyleColour, 7> kForegrounds = {{{0, scintillaColour(0, 0, 0)},
                                                      {2, scintillaColour(0, 64, 0)},
                                                      {5, scintillaColour(0, 0, 255)},
                                                      {6, scintillaColour(200, 20, 0)},
                                                      {9, scintillaColour(0, 0, 255)},
                                                      {10, scintillaColour(255, 0, 64)},
                                                      {11, scintillaColour(0, 0, 0)}}};

// These fold markers are drawn empty, so the fold margin shows only the plus and minus marks.
constexpr std::array<int, 5> kEmptyFoldMarkers = {Sci::SC_MARKNUM_FOLDERSUB, Sci::SC_MARKNUM_FOLDERTAIL,
                                                  Sci::SC_MARKNUM_FOLDEREND, Sci::SC_MARKNUM_FOLDEROPENMID,
                                                  Sci::SC_MARKNUM_FOLDERMIDTAIL};

constexpr int kSelectionMarginWidth = 16;
constexpr int kFoldMarginWidth = 16;
// Only insertions and deletions raise modification notifications.
constexpr int kModEventMask = Sci::SC_MOD_INSERTTEXT | Sci::SC_MOD_DELETETEXT;
constexpr int kFoldFlags = 16;  // a line under each folded block
constexpr int kStyleBits = 7;

}  // namespace

// Takes the text after the last dot, lowercases it and compares it with the list. For example,
// "T1/A.CPP" gives "cpp" and the C++ lexer, while a path with no dot gives the null lexer.
int lexerForPath(std::string_view path) {
    static constexpr std::array<std::string_view, 18> kCppFamily = {
        "c",   "cc",  "cpp", "cxx", "cs",  "h",   "hh",  "hpp", "hxx",
        "sma", "dlg", "rc",  "rc2", "idl", "odl", "mak", "js",  "java"};
    const auto dot = path.rfind('.');
    if (dot == std::string_view::npos)
        return Sci::SCLEX_NULL;
    std::string extension(path.substr(dot + 1));
    for (auto& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const auto member : kCppFamily) {
        if (member == extension)
            return Sci::SCLEX_CPP;
    }
    return Sci::SCLEX_NULL;
}

CScintillaWnd::CScintillaWnd(QWidget* parent) : QsciScintilla(parent) {
    setFrameShape(QFrame::StyledPanel);  // the client edge
    connect(this, &QsciScintillaBase::SCN_UPDATEUI, this, &CScintillaWnd::onUpdateUi);
    connect(this, &QsciScintillaBase::SCN_MARGINCLICK, this, &CScintillaWnd::onMarginClick);
}

// Overloads that pass integer or text arguments straight to SendScintilla.
long CScintillaWnd::send(unsigned int message, unsigned long wParam, long lParam) const {
    return SendScintilla(message, wParam, lParam);
}

long CScintillaWnd::send(unsigned int message, unsigned long wParam, const char* text) const {
    return SendScintilla(message, wParam, text);
}

// The line-number width is computed before ShowLineNumbers(true), which uses it. It is three times
// the width of "9" in the line-number style plus 4 pixels, enough for three digits.
void CScintillaWnd::SetupEditor() {
    send(Sci::SCI_CLEARDOCUMENTSTYLE);
    send(Sci::SCI_SETSTYLEBITS, kStyleBits);
    send(Sci::SCI_SETINDENTATIONGUIDES, 1);
    send(Sci::SCI_SETTABWIDTH, 3);
    send(Sci::SCI_SETINDENT, 3);
    send(Sci::SCI_SETCARETPERIOD, 400);
    setProperties();
    send(Sci::SCI_SETFOLDFLAGS, kFoldFlags);
    send(Sci::SCI_SETMARGINMASKN, kFoldMargin, static_cast<long>(Sci::SC_MASK_FOLDERS));
    send(Sci::SCI_SETMODEVENTMASK, kModEventMask);
    send(Sci::SCI_SETMARGINSENSITIVEN, kFoldMargin, 1);
    send(Sci::SCI_MARKERDEFINE, Sci::SC_MARKNUM_FOLDEROPEN, Sci::SC_MARK_MINUS);
    send(Sci::SCI_MARKERDEFINE, Sci::SC_MARKNUM_FOLDER, Sci::SC_MARK_PLUS);
    for (const int marker : kEmptyFoldMarkers)
        send(Sci::SCI_MARKERDEFINE, static_cast<unsigned long>(marker), Sci::SC_MARK_EMPTY);
    for (const auto& [style, colour] : kForegrounds)
        send(Sci::SCI_STYLESETFORE, static_cast<unsigned long>(style), colour);
    send(Sci::SCI_STYLESETBACK, Sci::STYLE_BRACELIGHT, scintillaColour(0, 255, 0));
    send(Sci::SCI_CONVERTEOLS, Sci::SC_EOL_LF);
    send(Sci::SCI_SETEOLMODE, Sci::SC_EOL_LF);
    send(Sci::SCI_MARKERDEFINE, 0, Sci::SC_MARK_CIRCLE);
    // The page saves on Ctrl+S; the component itself does nothing with the key.
    send(Sci::SCI_ASSIGNCMDKEY, static_cast<unsigned long>('S' + (Sci::SCMOD_CTRL << 16)), Sci::SCI_NULL);
    lineNumberWidth_ = 3 * static_cast<int>(send(Sci::SCI_TEXTWIDTH, Sci::STYLE_LINENUMBER, "9")) + 4;
    ShowLineNumbers(true);
    ShowSelectionMargin(true);
    ShowFoldingMargin(true);
}

void CScintillaWnd::setProperties() {
    for (const char* property : kOnProperties)
        SendScintilla(Sci::SCI_SETPROPERTY, property, "1");
}

// Does nothing if the lexer is already active, so properties and keywords are sent again only on a
// real change.
void CScintillaWnd::SetLexer(int lexer) {
    if (send(Sci::SCI_GETLEXER) == lexer)
        return;
    send(Sci::SCI_SETLEXER, static_cast<unsigned long>(lexer));
    // This Scintilla gives a new lexer none of the properties and keywords set before it.
    setProperties();
    send(Sci::SCI_SETKEYWORDS, 0, keywords_.c_str());
}

// The keywords are kept so that SetLexer can give them to each new lexer.
void CScintillaWnd::SetKeywords(const std::string& keywords) {
    keywords_ = keywords;
    send(Sci::SCI_SETKEYWORDS, 0, keywords_.c_str());
}

void CScintillaWnd::ShowLineNumbers(bool show) {
    lineNumbers_ = show;
    // The width is saved state, so hiding and showing again restores the three-digit width
    // computed in SetupEditor.
    send(Sci::SCI_SETMARGINWIDTHN, 0, show ? lineNumberWidth_ : 0);
}

void CScintillaWnd::ShowSelectionMargin(bool show) {
    selectionMargin_ = show;
    send(Sci::SCI_SETMARGINWIDTHN, 1, show ? kSelectionMarginWidth : 0);
}

void CScintillaWnd::ShowFoldingMargin(bool show) {
    foldingMargin_ = show;
    send(Sci::SCI_SETMARGINWIDTHN, kFoldMargin, show ? kFoldMarginWidth : 0);
}

// Setting the save point right after loading makes the loaded text count as unmodified. The caret
// then moves to the start.
void CScintillaWnd::LoadText(std::string_view text) {
    const std::string copy(text);  // Scintilla wants a terminated text
    send(Sci::SCI_SETTEXT, 0, copy.c_str());
    send(Sci::SCI_SETSAVEPOINT);
    send(Sci::SCI_GOTOPOS, 0);
    setFocus();
}

// The buffer is one byte longer than the text because SCI_GETTEXT writes a terminating NUL.
// Resizing then drops that byte. An empty document gives an empty string.
std::string CScintillaWnd::Text() const {
    const long length = send(Sci::SCI_GETLENGTH);
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    SendScintilla(Sci::SCI_GETTEXT, static_cast<unsigned long>(length + 1), text.data());
    text.resize(static_cast<std::size_t>(length));
    return text;
}

bool CScintillaWnd::IsModified() const {
    return send(Sci::SCI_GETMODIFY) != 0;
}

void CScintillaWnd::MarkSaved() {
    send(Sci::SCI_SETSAVEPOINT);
}

void CScintillaWnd::keyPressEvent(QKeyEvent* event) {
    // Seen before the component: the page saves, then the key goes on to the component, which ignores it.
    if (event->key() == Qt::Key_S && (event->modifiers() & Qt::ControlModifier))
        Q_EMIT saveRequested();
    QsciScintilla::keyPressEvent(event);
}

// Looks at the character just before the caret. With the caret at 5 after "(", position 4 is
// matched. When there is no match or the caret is at 0, both positions are -1, which clears the
// highlight.
void CScintillaWnd::onUpdateUi(int) {
    const long caret = send(Sci::SCI_GETCURRENTPOS);
    const long match = caret > 0 ? send(Sci::SCI_BRACEMATCH, static_cast<unsigned long>(caret - 1)) : -1;
    if (match >= 0)
        send(Sci::SCI_BRACEHIGHLIGHT, static_cast<unsigned long>(caret - 1), match);
    else
        send(Sci::SCI_BRACEHIGHLIGHT, static_cast<unsigned long>(-1), -1);
}

// Clicks in other margins are ignored. The click position is turned into its line, and that line's
// fold is toggled.
void CScintillaWnd::onMarginClick(int position, int, int margin) {
    if (margin != kFoldMargin)
        return;
    send(Sci::SCI_TOGGLEFOLD,
         static_cast<unsigned long>(send(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(position))));
}

}  // namespace meridan::rules
