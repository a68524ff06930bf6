#pragma once

/** A greedy search over a fixed list of moves. Each pass tries every move from the state the pass
    started at and ends on the cheapest of that state and its neighbours, the earliest of equal
    costs; a pass that keeps the state ends the search, as does the last of maxPasses.

    makeMove (start, move, candidate) writes the neighbour that move (0 ... numMoves - 1) makes
    into candidate and returns false when that move does not apply; cost (state) is a double.
    bestCost is the cost of state on entry; on return both hold the best found. Returns the
    number of passes run. */
template <typename State, typename MakeMove, typename Cost>
int descendSteepest (State& state, double& bestCost, int numMoves, int maxPasses, MakeMove&& makeMove, Cost&& cost)
{
    int passes = 0;

    while (passes < maxPasses)
    {
        ++passes;
        const State start = state;
        bool moved = false;

        for (int move = 0; move < numMoves; ++move)
        {
            State candidate;

            if (! makeMove (start, move, candidate))
                continue;

            const double c = cost (candidate);

            if (c < bestCost)
            {
                bestCost = c;
                state = candidate;
                moved = true;
            }
        }

        if (! moved)
            break;
    }

    return passes;
}
