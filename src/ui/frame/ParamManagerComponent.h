#pragma once

class Parameter;

/** The part of a widget that binds it to one plug-in parameter, so the editor (and the host,
    through the editor) can tell which parameter a control edits. */
class ParamManagerComponent
{
public:
    virtual ~ParamManagerComponent() = default;

    /** Binds the widget to a parameter: its range, default and value follow the parameter. */
    virtual void attachParameter (Parameter* p, int index) = 0;

    /** The bound parameter, or null while unbound. */
    Parameter* parameter = nullptr;

    /** Index of the bound parameter in the parameter list; -1 while unbound. */
    int parameterIndex = -1;
};
