#pragma once
// The About box: a small modal dialog that names the product.

#include <QDialog>
#include <QStringList>

#include <functional>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRandomGenerator;

class AboutBox : public QDialog {
    Q_OBJECT
public:
    // Lays the box out as designed: client area 297 x 145, caption "About", on top.
    explicit AboutBox(QWidget* owner = nullptr);

    // The nine fixed captions; each opening gives okButton one of them as its hint.
    static const QStringList& hintCaptions();
    // One of hintCaptions(), each with the same probability.
    static QString pickHint(QRandomGenerator& generator);

    // The designed controls. The panel's children are placed relative to the panel.
    QFrame* frame = nullptr; // lowered box around the whole client area
    QFrame* panel = nullptr; // outer bevel lowered, inner raised
    QLabel* programIcon = nullptr; // 33 x 41, the 21 x 29 loudspeaker at its top left
    QLabel* productName = nullptr;
    QLabel* authorship = nullptr;
    QLabel* version = nullptr; // never filled
    QPushButton* okButton = nullptr; // default button, closes with QDialog::Accepted
    QLineEdit* contactLine = nullptr; // the contact line: selectable, read-only, not a tab stop
};

// The About button's action: creates a fresh box owned by `owner`, gives okButton a hint
// picked at random, shows the box modally and destroys it once it is closed, by OK or by
// the close box.
void showAboutBox(QWidget* owner);

// Called with every fresh box just before it is shown (for tests: inspect it, then close
// it from a timer). An empty function removes the hook.
using AboutBoxShownHook = std::function<void(AboutBox&)>;
void setAboutBoxShownHook(AboutBoxShownHook hook);
