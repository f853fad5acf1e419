// The start-up floor: a Qt 6 program that shows one empty titled window.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle("Empty window");
    window.resize(320, 200);
    window.show();
    return application.exec();
}
