#pragma once

#include "project/dialogs/WelcomeChoice.h"

#include <QDialog>
#include <memory>

class QFileDialog;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace kalvoris {

class TLocalizator;

// The start dialog "Проекты Kalvoris": a new project, a recent project or a project file chosen
// on disk. The choice is read from Choice() after exec().
class TWelcomeForm : public QDialog {
    Q_OBJECT
public:
    TWelcomeForm(QWidget* owner, TLocalizator* localizator, std::vector<std::string> recent,
                 std::string programFolder, bool newProjectEnabled);

    const WelcomeChoice& Choice() const { return *choice_; }
    // The open-file dialog of the first item; tests replace it. Returns the chosen path or "".
    std::function<std::string(const QString& folder)> AskFile;

    QRadioButton* NewProjRB = nullptr;
    QRadioButton* OpenProjRB = nullptr;
    QListWidget* ProjListBox = nullptr;
    QPushButton* OkB = nullptr;
    QPushButton* CloseB = nullptr;

    // The open-file dialog of the first item, not yet shown; the caller owns it.
    QFileDialog* OpenFileDialog(const QString& folder);

    void FillProjectList();
    void OkBClick();
    void CloseBClick();

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The list has its real width only once shown: the paths are shortened again for it. The
    // dialog opens in the middle of the screen: at start-up the main window is not shown yet.
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<WelcomeChoice> choice_;
    std::string programFolder_;
    bool placed_ = false;
};

} // namespace kalvoris
