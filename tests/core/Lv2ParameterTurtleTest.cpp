// The statements that complete the framework's LV2 parameter descriptions: units, the
// logarithmic scale of frequencies, whole-number scale points of stepped parameters.

#include "core/Lv2ParameterTurtle.h"
#include "core/ProductParameters.h"

#include <gtest/gtest.h>

namespace
{
using namespace ProductParams;

// Each expected string is compared whole, so separators, tabs and the closing " ." count as much
// as the statements themselves.
TEST (Lv2ParameterTurtle, EachKindOfParameterGetsItsUnitScaleOrValueList)
{
    const auto manager = createParameters();

    struct Case
    {
        // Position handed to getParameter(), so it must be valid for the manager that
        // createParameters() builds.
        int index;
        // Everything that follows the maximum's value, from the " ;" that continues the
        // description to the " .\n" that ends it.
        const char* statements;
    };

    // One row per kind: a plain unit, a unit with a logarithmic scale, a value list, and an on/off
    // switch, which gets lv2:toggled on top of the list's properties. Scale points count up from 0
    // in label order, so the seven modes end at 6.
    const Case cases[] = {
        { lowBandGainParam, " ;\n\tunits:unit units:db .\n" },
        { lowBandFreqParam, " ;\n\tunits:unit units:hz ;\n\tlv2:portProperty pprop:logarithmic .\n" },
        { modeParam,
         " ;\n\tlv2:portProperty lv2:integer , lv2:enumeration ;\n\tlv2:scalePoint "
         "[\n\t\trdfs:label \"Mono\" ;\n\t\trdf:value 0 ;\n\t], "
         "[\n\t\trdfs:label \"Stereo\" ;\n\t\trdf:value 1 ;\n\t], "
         "[\n\t\trdfs:label \"Sum\" ;\n\t\trdf:value 2 ;\n\t], [\n\t\trdfs:label \"Diff\" ;\n\t\trdf:value 3 ;\n\t], "
         "[\n\t\trdfs:label \"Left\" ;\n\t\trdf:value 4 ;\n\t], [\n\t\trdfs:label \"Right\" ;\n\t\trdf:value 5 ;\n\t], "
         "[\n\t\trdfs:label \"Dual Mono*\" ;\n\t\trdf:value 6 ;\n\t] .\n" },
        { autoGainParam,
         " ;\n\tlv2:portProperty lv2:integer , lv2:enumeration , lv2:toggled ;\n\tlv2:scalePoint "
         "[\n\t\trdfs:label \"Off\" ;\n\t\trdf:value 0 ;\n\t], [\n\t\trdfs:label \"On\" ;\n\t\trdf:value 1 ;\n\t] .\n" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Lv2ParameterTurtle::statementsAfterMaximum (manager->getParameter (c.index)), c.statements)
            << manager->getParameter (c.index).getId();
}

TEST (Lv2ParameterTurtle, TheManifestIsCompletedInPlaceOrLeftAsItWas)
{
    const auto manager = createParameters();
    juce::String manifest = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n\n";

    // The framework's own form: a continuous parameter ends after its maximum, a stepped one
    // goes on with its (0..1) scale points.
    for (int i = 0; i < manager->getParameterCount(); ++i)
    {
        const auto& parameter = manager->getParameter (i);
        manifest << "plug:" << parameter.getId() << "\n\ta lv2:Parameter ;\n\trdfs:label \"" << parameter.getName()
                 << "\" ;\n\trdfs:range atom:Float ;\n\tlv2:default 0 ;\n\tlv2:minimum 0 ;\n\tlv2:maximum 1";

        // Zero steps marks a continuous parameter, whose description stops at "lv2:maximum 1 .".
        // Any other count adds one dummy scale point at 0.5, a value no whole-number list can
        // contain, so leftovers can be recognised later.
        if (parameter.getNumSteps() != 0)
            manifest << "\t ;\n\tlv2:portProperty lv2:enumeration ;\n\tlv2:scalePoint [\n\t\trdfs:label \"x\" "
                        ";\n\t\trdf:value 0.5 ;\n\t]";

        manifest << " .\n\n";
    }

    // A block that is no parameter closes the text, to show that completion leaves what follows
    // the last parameter alone.
    manifest << "plug:group\n\ta pg:Group .\n";

    juce::String completed = manifest, error;
    ASSERT_TRUE (Lv2ParameterTurtle::completeManifest (completed, *manager, error)) << error;

    for (int i = 0; i < manager->getParameterCount(); ++i)
    {
        const auto& parameter = manager->getParameter (i);
        // The statements must come directly after "lv2:maximum 1". They already end in " .\n", so
        // the added "\n" is the blank line between blocks.
        EXPECT_TRUE (completed.contains (
            "plug:" + parameter.getId() + "\n\ta lv2:Parameter ;\n\trdfs:label \"" + parameter.getName() +
            "\" ;\n\trdfs:range atom:Float ;\n\tlv2:default 0 ;\n\tlv2:minimum 0 ;\n\tlv2:maximum 1" +
            Lv2ParameterTurtle::statementsAfterMaximum (parameter) + "\n"))
            << parameter.getId();
    }

    EXPECT_FALSE (completed.contains ("rdf:value 0.5")) << "the framework's scale points are replaced";
    EXPECT_TRUE (completed.endsWith ("plug:group\n\ta pg:Group .\n"));

    // Completing again changes nothing.
    auto again = completed;
    ASSERT_TRUE (Lv2ParameterTurtle::completeManifest (again, *manager, error)) << error;
    EXPECT_EQ (again, completed);

    // A parameter missing, or a description in another form: nothing changes, the reason is given.
    for (const auto& broken :
         { manifest.replace ("plug:modeParam\n", "plug:otherParam\n"),
           manifest.replace ("lv2:maximum 1 .\n\nplug:outGainParam", "lv2:maximum 1\n\nplug:outGainParam") })
    {
        // If a replace() above matched nothing, say because the parameter before outGainParam
        // became stepped, the manifest would stay intact and the EXPECT_FALSE below would fail.
        auto text = broken;
        // Emptied so that the first case's message cannot satisfy the second case's check.
        error.clear();
        EXPECT_FALSE (Lv2ParameterTurtle::completeManifest (text, *manager, error));
        EXPECT_EQ (text, broken);
        EXPECT_TRUE (error.isNotEmpty());
    }
}
} // namespace
