#pragma once

#include <QApplication>

// The program's application object: an error of the program's own kind that escapes an event
// handler is shown in the fatal-error dialog here, and a fatal one ends the event loop with 1.
class VornUIApplication : public QApplication
{
    Q_OBJECT

public:
    VornUIApplication(int& argc, char** argv);
    ~VornUIApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;
};
