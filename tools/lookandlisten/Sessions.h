#pragma once
// The scripted sessions, one per start of the program: what each clicks, moves and shows.

#include <QString>

#include <vector>

namespace lookandlisten {

class Run;

struct Session {
    QString name; // LOOKANDLISTEN_SESSION; also names its recording and steps file
    bool discReader; // the sound depends on the CD reader thread
    void (*script)(Run&);
};

const std::vector<Session>& sessions();

} // namespace lookandlisten
