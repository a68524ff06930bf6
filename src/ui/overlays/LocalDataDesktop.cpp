/*
 * Runs a command as a child process and reports its end through a callback. A started command
 * belongs to a singleton list and polls its process every 200 ms. Once the process has ended, the
 * command removes itself from the list and then calls back.
 */
#include "ui/overlays/LocalDataDesktop.h"

LocalDataDesktop::FileAsker LocalDataDesktop::fileAsker;
LocalDataDesktop::PrivilegedRunner LocalDataDesktop::privilegedRunner;

namespace
{
class PrivilegedCommand;

/** The commands still running; gone with the framework at shutdown, before its timers are. */
struct RunningCommands : public juce::DeletedAtShutdown
{
    ~RunningCommands() override;

    juce::OwnedArray<PrivilegedCommand> commands;

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (RunningCommands)
};

/** One started command, polled until it ends; the administrator prompt may stay open for long. */
class PrivilegedCommand : private juce::Timer
{
public:
    static void start (const juce::StringArray& arguments, std::function<void()> onFinished)
    {
        auto command = std::unique_ptr<PrivilegedCommand> (new PrivilegedCommand (std::move (onFinished)));

        if (! command->process.start (arguments, 0))
        {
            // Posted, not called directly, so the callback does not run before start has returned.
            juce::MessageManager::callAsync (std::move (command->finished));
            return;
        }

        command->startTimer (200);
        // The list takes ownership only after a successful start; until then the unique_ptr
        // deletes the command.
        RunningCommands::getInstance()->commands.add (command.release());
    }

private:
    explicit PrivilegedCommand (std::function<void()> onFinished) : finished (std::move (onFinished)) {}

    void timerCallback() override
    {
        if (process.isRunning())
            return;

        stopTimer();
        // Moved to a local because the next line destroys the member along with this object; after
        // that, only locals may be used.
        auto then = std::move (finished);
        RunningCommands::getInstance()->commands.removeObject (this); // deletes this

        if (then)
            then();
    }

    juce::ChildProcess process;
    std::function<void()> finished;
};

RunningCommands::~RunningCommands()
{
    // Clears the stored pointer, which would otherwise dangle.
    clearSingletonInstance();
}
} // namespace

JUCE_IMPLEMENT_SINGLETON (RunningCommands)

void runPrivilegedCommand (const juce::StringArray& arguments, std::function<void()> onFinished)
{
    PrivilegedCommand::start (arguments, std::move (onFinished));
}
