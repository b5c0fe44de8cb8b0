#include "platform/launcher.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace platform {

namespace {

QStringList toQt(const std::vector<std::string>& args) {
    QStringList out;
    for (const auto& a : args) out << QString::fromStdString(a);
    return out;
}

}  // namespace

LaunchResult ProcessLauncher::start(const LaunchRequest& request) {
    LaunchResult result;
    const QString program = QString::fromStdString(request.program.string());
    const QString folder = QString::fromStdString(request.workingFolder.string());
    if (!request.wait) {
        qint64 pid = 0;
        result.started = QProcess::startDetached(program, toQt(request.arguments), folder, &pid);
        if (!result.started) result.error = "No se pudo iniciar " + request.program.string();
        return result;
    }
    QProcess process;
    process.setProgram(program);
    process.setArguments(toQt(request.arguments));
    if (!folder.isEmpty()) process.setWorkingDirectory(folder);
    process.setProcessChannelMode(request.captureError ? QProcess::ForwardedOutputChannel
                                                       : QProcess::ForwardedChannels);
    process.start();
    if (!process.waitForStarted()) {
        result.error = "No se pudo iniciar " + request.program.string() + ": " +
                       process.errorString().toStdString();
        return result;
    }
    result.started = true;
    if (!process.waitForFinished(request.timeoutMs)) {
        result.error = request.program.string() + " no terminó a tiempo";
        process.kill();
        process.waitForFinished();
        return result;
    }
    if (process.exitStatus() == QProcess::CrashExit) {
        result.error = request.program.string() + " terminó de forma anormal";
        return result;
    }
    result.finished = true;
    result.exitCode = process.exitCode();
    if (request.captureError)
        result.errorOutput = QString::fromLocal8Bit(process.readAllStandardError()).toStdString();
    return result;
}

LaunchResult RecordingLauncher::start(const LaunchRequest& request) {
    requests.push_back(request);
    if (answers.empty()) return LaunchResult{true, request.wait, 0, {}};
    LaunchResult r = answers.front();
    answers.pop_front();
    return r;
}

std::filesystem::path findExecutable(const std::vector<std::string>& names) {
    for (const auto& n : names) {
        QString found = QStandardPaths::findExecutable(QString::fromStdString(n));
        if (!found.isEmpty()) return found.toStdString();
    }
    return {};
}

}  // namespace platform
