// The floor for the program's start: a plain Qt Widgets window of the same
// size, a few labels in a layout, shown and painted once. It stays open
// until it is ended, so its idle memory can be read.

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setObjectName(QStringLiteral("bareWindow"));
    window.setWindowTitle(QStringLiteral("bare window"));
    auto* layout = new QVBoxLayout(&window);
    for (int i = 0; i < 5; ++i) layout->addWidget(new QLabel(QStringLiteral("Row %1").arg(i), &window));
    window.resize(960, 756);
    window.show();
    return app.exec();
}
