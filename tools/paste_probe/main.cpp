// assistant_paste_probe: a small X client for end-to-end tests that records
// what reaches it from the keyboard: typed text, and the clipboard's text
// when the paste keystroke arrives.
//   assistant_paste_probe --out FILE [--title TITLE] [--terminal]
// With --terminal it calls itself "xterm" (WM_CLASS) and behaves like one:
// only Ctrl+Shift+V pastes; Ctrl+V arrives as the control character "^V".
// FILE is rewritten with everything received after every change.

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QSaveFile>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <cstring>

namespace {

class Probe : public QWidget {
public:
    Probe(QString out, bool terminal) : out_(std::move(out)), terminal_(terminal) {
        setFocusPolicy(Qt::StrongFocus);
        auto* layout = new QVBoxLayout(this);
        label_ = new QLabel(QStringLiteral("(nothing yet)"), this);
        label_->setTextFormat(Qt::PlainText);
        layout->addWidget(label_);
        resize(420, 160);
        save();
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
        if (event->key() == Qt::Key_V && (mods & Qt::ControlModifier)) {
            const bool withShift = mods & Qt::ShiftModifier;
            if (!terminal_ || withShift)
                received_ += QApplication::clipboard()->text();
            else
                received_ += QStringLiteral("^V");
        } else if (!(mods & (Qt::ControlModifier | Qt::AltModifier)) && !event->text().isEmpty() &&
                   event->text().at(0).isPrint()) {
            received_ += event->text();
        } else {
            return QWidget::keyPressEvent(event);
        }
        label_->setText(received_);
        save();
    }

private:
    void save() {
        QSaveFile file(out_);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(received_.toUtf8());
            file.commit();
        }
    }

    QString out_;
    bool terminal_;
    QString received_;
    QLabel* label_;
};

}  // namespace

int main(int argc, char** argv) {
    QString out, title = QStringLiteral("paste probe");
    bool terminal = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--out") && i + 1 < argc) out = QString::fromLocal8Bit(argv[++i]);
        else if (!std::strcmp(argv[i], "--title") && i + 1 < argc) title = QString::fromLocal8Bit(argv[++i]);
        else if (!std::strcmp(argv[i], "--terminal")) terminal = true;
        else {
            std::fprintf(stderr, "usage: assistant_paste_probe --out FILE [--title TITLE] [--terminal]\n");
            return 2;
        }
    }
    if (out.isEmpty()) {
        std::fprintf(stderr, "assistant_paste_probe: --out FILE is needed\n");
        return 2;
    }
    // WM_CLASS: the resource name and the application name.
    qputenv("RESOURCE_NAME", terminal ? "xterm" : "paste-probe");
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QApplication::setApplicationName(terminal ? QStringLiteral("XTerm") : QStringLiteral("PasteProbe"));
    Probe probe(out, terminal);
    probe.setWindowTitle(title);
    probe.show();
    return app.exec();
}
