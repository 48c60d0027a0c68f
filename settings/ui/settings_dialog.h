#pragma once
// TRTunDLG_, "Настройки отображения текста": the settings dialog. It edits the
// reading panel's live settings record in place, every change at once; it
// copies the record aside when shown, and "Отменить" and the close box copy it
// back. It never writes the settings file.
//
// Messages to the owner: OwnerMessageEvent (settings/ui/owner_message.h),
// MessageSpeedIndicator and MessageStatusBar (common/window_messages.h), wParam MessageWParam,
// lParam 0, posted with QCoreApplication::postEvent to OwnerForm.
// Modal questions (the restart question, the colour dialog) go through
// common/ui/modal_seams.h, so tests answer them.
// User-interface thread only.

#include "settings/display_settings.h"

#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QScrollBar;
class QSpinBox;
class QTabWidget;
class QToolButton;

namespace tvx {

class TVideoPanelLogic;

// The main window's window style: stays above all other windows, or normal.
// Changes a shown window in place (a running modal dialog keeps running).
void ApplyStayOnTop(QWidget* window, bool stayOnTop);

// The restarter started when a setting needs a restart: by default "sstart"
// in this program's folder. Module-level; a distribution or a test may point
// it elsewhere.
QString restarterProgram();
void setRestarterProgram(const QString& path);

class TRTunDLG_ : public QDialog {
    Q_OBJECT
public:
    explicit TRTunDLG_(QWidget* parent = nullptr);

    // The panel whose record is edited and whose property setters are called.
    TVideoPanelLogic* SettingsPanel = nullptr;
    // The panel whose size limits the margin scales; may be absent.
    QWidget* LimitPanel = nullptr;
    // The main window: receives the messages, takes the stay-on-top style.
    QWidget* OwnerForm = nullptr;

    // Enables the controls of the movement mode chosen in Cvidmove and stores it.
    void UpdateMoveControls();

    // Controls under their designed names; owned by the dialog.
    QTabWidget* PageControl1 = nullptr;
    // "Параметры окна"
    QLabel* ColorText = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QLabel* ColorFon = nullptr;
    QToolButton* SpeedButton3 = nullptr;
    QCheckBox* CheckBox8 = nullptr;
    QCheckBox* CheckBox10 = nullptr;
    QCheckBox* CheckBox9 = nullptr;
    QCheckBox* CheckBox11 = nullptr;
    QCheckBox* CheckBox13 = nullptr;
    QCheckBox* ShowHintsBtn = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QComboBox* ComboBoxW = nullptr;
    QComboBox* ComboBoxIE = nullptr;
    // "Параметры текста"
    QScrollBar* ScrollBar1 = nullptr;
    QScrollBar* ScrollBar2 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QCheckBox* ivritarabika = nullptr;
    QScrollBar* left_pos = nullptr;
    QScrollBar* right_pos = nullptr;
    QScrollBar* top_pos = nullptr;
    QScrollBar* bottom_pos = nullptr;
    QCheckBox* CheckBox6 = nullptr;
    QPushButton* Button3 = nullptr;
    // "Вывод текста"
    QComboBox* Cvidmove = nullptr;
    QLabel* LabelHor = nullptr;
    QComboBox* CHor = nullptr;
    QComboBox* CVer = nullptr;
    QLabel* LabelShow = nullptr;
    QComboBox* kod_sl = nullptr;
    QSpinBox* SE_SlovStr = nullptr;
    QLabel* L_SlovStr = nullptr;
    QCheckBox* bpause = nullptr;
    QSpinBox* npause = nullptr;
    QLabel* LabelLines = nullptr;
    QSpinBox* kolstr = nullptr;
    QPushButton* Button5 = nullptr;
    QLabel* LabelChars = nullptr;
    QSpinBox* kols_bs = nullptr;
    QScrollBar* ScrollBarHhag = nullptr;
    QScrollBar* ScrollBarVhag = nullptr;
    // "Регулировка скорости"
    QScrollBar* ScrollBar3 = nullptr;
    QCheckBox* CheckBox3 = nullptr;
    QSpinBox* koefficient = nullptr;
    QCheckBox* cpovtor = nullptr;
    QCheckBox* CheckBox2 = nullptr;
    QCheckBox* CheckBox4 = nullptr;
    QCheckBox* CheckBox5 = nullptr;
    QCheckBox* CheckBox12 = nullptr;
    // "Знаки препинания"
    QComboBox* czag = nullptr;
    QComboBox* czap = nullptr;
    QComboBox* ctot = nullptr;
    QLabel* LabelTotp = nullptr;
    QComboBox* ctotp = nullptr;
    // bottom strip
    QPushButton* Button4 = nullptr;
    QPushButton* OKBtn = nullptr;

public slots:
    // The close box and Esc: the saved record back, closed as cancelled.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildWindowTab(QWidget* tab);
    void buildTextTab(QWidget* tab);
    void buildOutputTab(QWidget* tab);
    void buildSpeedTab(QWidget* tab);
    void buildPunctuationTab(QWidget* tab);
    void connectHandlers();
    void connectColourButtons();
    void connectWindowTab();
    void connectTextTab();
    void connectOutputTab();
    void connectSpeedTab();
    void connectPunctuationTab();

    // A control bound to one record field both ways: a change writes the
    // field, FormShow shows it (all of them once the others are filled).
    enum class CheckedWhen { NonZero, One, Zero }; // Zero: unchecked writes 1
    template <typename T>
    void bindCheck(QCheckBox* box, T (TDisplaySettings::*get)() const,
                   void (TDisplaySettings::*set)(T), CheckedWhen when);
    template <typename T>
    void bindSpin(QSpinBox* box, T (TDisplaySettings::*get)() const,
                  void (TDisplaySettings::*set)(T));
    // `then` runs after the field is written.
    template <typename T>
    void bindScroll(QScrollBar* bar, T (TDisplaySettings::*get)() const,
                    void (TDisplaySettings::*set)(T), std::function<void(int)> then);
    template <typename T>
    void bindIndex(QComboBox* list, T (TDisplaySettings::*get)() const,
                   void (TDisplaySettings::*set)(T));

    void FormShow();
    void applyPageSizeRule();
    void marginScroll(QScrollBar* scale, QScrollBar* opposite);
    void restartQuestion(QCheckBox* box, bool stored, bool stayOnTop);
    void chooseColor(std::uint32_t current, const std::function<void(std::uint32_t)>& onChosen);
    void OKBtnClick();
    void Button4Click();
    // The restored record's colour, margins and spacings given to the panel again.
    void reapplyPanelProperties();

    TDisplaySettings& record();
    int profileIndex() const;
    void redrawPanel();

    std::vector<std::function<void()>> m_showBound;
    bool m_shown = false;
    bool m_filling = false;
    bool m_closing = false;
};

// The settings that the dialog copied when it was last shown (one copy per
// program).
const TDisplaySettings& SavedSettings();

// Creates, prepares and runs the dialog modally over `owner`; true when it was
// closed with "OK".
bool ShowSettingsDialog(QWidget* owner, QWidget* limitPanel, TVideoPanelLogic* settingsPanel);

} // namespace tvx
