#pragma once

#include <QProcess>
#include <QString>

// A pickle of plain data under 400 bytes whose lists share their children: each level's list
// holds the one below twice, 40 levels deep. `package` is the Python expression stored as the
// job's package; `level` names the deepest list.
inline bool writeSharedListsPickle(const QString& path, const QString& package)
{
    return QProcess::execute("python3.11",
                             {"-c",
                              "import pickle, sys\n"
                              "level = ['leaf']\n"
                              "for _ in range(40):\n"
                              "    level = [level, level]\n"
                              "with open(sys.argv[1], 'wb') as f:\n"
                              "    pickle.dump({'name': 'shot', 'package': " +
                                  package + "}, f)\n",
                              path}) == 0;
}
