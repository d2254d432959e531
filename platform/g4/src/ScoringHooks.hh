// The run kernel's calls into command-based scoring.
#pragma once

class G4Step;

namespace g4standin {

// Every closed mesh scores the step.
void ScoreStep(const G4Step* step);
// The event sums join the run statistics.
void ScoringEndOfEvent();
// Every mesh starts the run empty.
void ScoringBeginOfRun();
// With the run manager, as the toolkit does.
void DeleteScoringManager();

}  // namespace g4standin
