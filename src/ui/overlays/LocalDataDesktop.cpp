#include "ui/overlays/LocalDataDesktop.h"

LocalDataDesktop::FileAsker LocalDataDesktop::fileAsker;
LocalDataDesktop::PrivilegedRunner LocalDataDesktop::privilegedRunner;

namespace
{
/** One started command, polled until it ends; the administrator prompt may stay open for long. */
class PrivilegedCommand : private juce::Timer
{
public:
    static void start (const juce::StringArray& arguments, std::function<void()> onFinished)
    {
        auto command = std::unique_ptr<PrivilegedCommand> (new PrivilegedCommand (std::move (onFinished)));

        if (! command->process.start (arguments, 0))
        {
            juce::MessageManager::callAsync (std::move (command->finished));
            return;
        }

        command->startTimer (200);
        running().add (command.release());
    }

private:
    explicit PrivilegedCommand (std::function<void()> onFinished) : finished (std::move (onFinished)) {}

    static juce::OwnedArray<PrivilegedCommand>& running()
    {
        static juce::OwnedArray<PrivilegedCommand> commands;
        return commands;
    }

    void timerCallback() override
    {
        if (process.isRunning())
            return;

        stopTimer();
        auto then = std::move (finished);
        running().removeObject (this); // deletes this

        if (then)
            then();
    }

    juce::ChildProcess process;
    std::function<void()> finished;
};
} // namespace

void runPrivilegedCommand (const juce::StringArray& arguments, std::function<void()> onFinished)
{
    PrivilegedCommand::start (arguments, std::move (onFinished));
}
