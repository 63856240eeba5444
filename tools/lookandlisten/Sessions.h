#pragma once
// The scripted sessions, one per start of the program: what each clicks, moves and shows.

#include <QString>

#include <vector>

namespace lookandlisten {

class Run;

struct Session {
    QString name; // LOOKANDLISTEN_SESSION; also names its recording and steps file
    // The sound depends on a reader thread (CD, "/M" stream): from its first play on, every step
    // must leave one open, as the periods wait for it.
    bool readers;
    void (*script)(Run&);
};

const std::vector<Session>& sessions();

} // namespace lookandlisten
