#pragma once

#include <QApplication>

namespace kelo {

// The program's QApplication. No error may cross the event loop: one raised
// while an event is delivered ends in the uncaught-error hook (an error box),
// and the loop goes on.
class KeloApplication : public QApplication {
    Q_OBJECT
public:
    KeloApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace kelo
