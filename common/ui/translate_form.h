#pragma once
// Translation of whole Qt forms through TranslateText.
//
// TranslateForm translates the form's window title, then walks the objects
// below the form depth first, in the order they were added (for a form built
// top-down, as setupUi builds it, the order of creation). Each object of a
// translatable class has its texts read, their line breaks hidden, sent
// through TranslateText once, restored and written back; the properties go
// in this order: "caption", "lcaption", "hint", "text", "title", "filter",
// "hintclose". Empty texts are never sent.
//
// Class names. Each object gets the class name of the translation table, and
// that class's row decides which of the seven properties it has:
//
//   Qt object                          class name     caption / hint / text / ...
//   QLabel                             TLABEL         text / toolTip
//   QCheckBox                          TCHECKBOX      text / toolTip
//   QRadioButton                       TRADIOBUTTON   text / toolTip
//   QPushButton                        TBUTTON        text / toolTip
//   QToolButton                        TTOOLBUTTON    text / toolTip; both empty when
//                                                     the button shows an action
//   QAction (menu items, menu titles   TMENUITEM      text / own toolTip (not the one Qt
//     through QMenu::menuAction(),                    derives from the text); a separator
//     toolbar actions)                                reads "-" and, like any item whose
//                                                     text is "-", is never written
//   QLineEdit                          TEDIT          hint toolTip; text: text()
//   QPlainTextEdit, QTextEdit          TMEMO          hint toolTip; text: the lines, each
//     (not QTextBrowser)                              ended by CR LF (written as plain text)
//   QComboBox (not QFontComboBox)      TCOMBOBOX      hint toolTip; text: the items, each
//                                                     ended by CR LF; the edit text and the
//                                                     current index stay
//   QGroupBox                          TGROUPBOX      title / toolTip
//   a page of a QTabWidget             TTABSHEET      tabText / tabToolTip
//   QTableWidget                       TSTRINGGRID    hint toolTip; text: the horizontal
//                                                     header labels, each ended by CR LF
//   QFileDialog                        TOPENDIALOG    title: windowTitle; filter: the
//                                                     name filters joined by ";;"
//   a plain QWidget or QFrame          TPANEL         no caption / toolTip
//   a class of our own whose name      that name      its Q_PROPERTYs named Caption,
//     (namespace dropped, upper case)                 LCaption, Text, Title, Filter,
//     is in the table (TValueSpeed,                   HintClose (QString, or QStringList
//     TZakladki, TTvxLabel, ...)                      as lines ended by CR LF); hint is
//                                                     a "Hint" property or the toolTip
//
// What the walk leaves out: other windows below the form (dialogs translate
// themselves; menus and file dialogs are walked), a QTabBar (its texts are the
// pages'), the standard buttons of a QDialogButtonBox (Qt names them), and the
// inside of compound controls: combo boxes, spin boxes, line edits, file
// dialogs, scroll areas other than QScrollArea, and our own table classes.

#include <QString>

class QObject;
class QWidget;

namespace tvx {

void TranslateForm(QWidget* form);

// The class name of the translation table for the object, or empty.
QString translatableClassName(const QObject* component);
bool IsTranslatableClass(const QObject* component);

// propertyName: one of the seven names above. A property the class lacks
// reads empty and writes nothing.
QString GetComponentText(const QObject* component, const QString& propertyName);
void SetComponentText(QObject* component, const QString& propertyName, const QString& value);

} // namespace tvx
