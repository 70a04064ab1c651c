// Small helpers shared by the windows: text conversion, window geometry in
// the settings file.
#pragma once
#include <QString>
#include <functional>
#include <string>

#include "common/settings.h"

struct ReportSnapshot;

class QAction;
class QPushButton;
class QWidget;

inline QString ToQ(const std::string& s) { return QString::fromStdString(s); }
inline std::string ToStd(const QString& s) { return s.toStdString(); }

// Reads <prefix>WIDTH, <prefix>HEIGHT, <prefix>TOP, <prefix>LEFT of section
// PREFORM (prefix such as "FM_"), with the design size as default. The window
// is centred on its parent (or the screen) with that size.
void LoadFormGeometry(QWidget* w, const QString& prefix, int designWidth, int designHeight);
// Writes the four keys. A settings file that cannot be written raises
// SettingsError.
void SaveFormGeometry(QWidget* w, const QString& prefix);
// Sizes are saved only of a window that was shown: one never shown has no
// laid out sizes (a splitter's pane is a few pixels wide), and writing them
// would replace what the user left last time. NoteWhenShown, from the
// window's constructor, has the window remember its first showing;
// WasShown says whether it came (true for a window not noting it).
void NoteWhenShown(QWidget* w);
bool WasShown(const QWidget* w);
// Runs a write of window settings at program end (window geometry, column
// widths, band layout). A settings file that cannot be written is reported
// once, as an information message, however many windows fail after it.
// Returns false when the write failed.
bool SaveSettingsAtExit(const std::function<void()>& write);
// Starts a new program run: the next failure is reported again.
void ResetSettingsAtExit();

// An action of a window whose handler runs at the command boundary
// (RunCommand): an error it does not catch is reported and the window goes
// on.
QAction* CommandAction(QWidget* window, const QString& caption, std::function<void()> run);
// A push button of a dialog that triggers the action; never the dialog's
// default button, so Return does not press it.
QPushButton* ActionButton(QWidget* dialog, QAction* action);

// A button made from an action (QToolButton::setDefaultAction, a tool bar
// that shows texts) takes the action's caption without its shortcut letter
// unless told otherwise: with this, the button keeps it ("検索(&S)" shows
// the S underlined, and Alt+S presses the button).
void KeepShortcutLetter(QAction* a);

// Centres w on its parent window, or on the screen without one.
void CenterWindow(QWidget* w);

// The save dialog of an output file (asking before writing over one): the
// path chosen, or empty when cancelled.
QString AskSaveFile(const QString& title, const QString& filter, const QString& defaultExt);

// PDF出力 of a window's printout: asks for the file (and before writing over
// one), writes the report there, and says that it did or why it could not.
void WriteReportPdfAsked(const ReportSnapshot& report);
