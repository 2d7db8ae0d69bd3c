#pragma once

#include <QWidget>

namespace valmorka {

class Screens;
class System;

class TForm10 : public QWidget {
    Q_OBJECT
public:
    TForm10(System& system, Screens& screens);

private:
    System& m_system;
    Screens& m_screens;
};

} // namespace valmorka
