// The baseline: a bare Qt window program with a label, to its first painted frame.

#include "benchmarks/startup_bench_first_frame.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Baseline"));
    window.resize(586, 450);
    window.setCentralWidget(new QLabel(QStringLiteral("Базовое окно"), &window));
    new tvx::bench::FirstFrame(&window);
    window.show();
    return QApplication::exec();
}
