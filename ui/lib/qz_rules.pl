
% ---------------------------------------------------------------------
% Rule base of the tree-analysis program's Prolog rules.
%
% The facts above it are the rules of a tree:
%   qz_rule(N, Conditions, Prediction)  rule N; Conditions is a list of
%       condition(varinfo(FieldName, Var), Goal), Goal testing Var;
%       Prediction is the mean of a continuous target or a list of
%       (Share, ClassLabel) pairs of a categorical one;
%   qz_rule_base(rule(N, [], _))        rule N holds for every record.
% Records are given as facts qz_record(Id, Values), Values a list of
% FieldName-Value pairs: numbers, atoms for texts, date(Y,M,D) for dates,
% time(H,M,S) for times, and the atom missing for a missing value (also
% taken for a field the record does not name).
%
%   qz_rule_matches(+Record, ?N)   rule N holds for the Values of a record
%   qz_rule_count(+N, -Count)      records of qz_record/2 that rule N holds for
%   qz_classify(+Record, -N, -P)   the most specific rule that holds, and
%                                  its prediction
% ---------------------------------------------------------------------

qz_call(Goal) :-
    catch(Goal, error(existence_error(procedure, _), _), fail).

qz_value(Record, Name, Value) :-
    (   memberchk(Name-V0, Record)
    ->  Value = V0
    ;   Value = missing
    ).

qz_conditions([], _).
qz_conditions([condition(varinfo(Name, Var), Goal)|Rest], Record) :-
    qz_value(Record, Name, Var),
    once(catch(Goal, _, fail)),
    qz_conditions(Rest, Record).

qz_rule_matches(Record, N) :-
    qz_call(qz_rule(N, Conditions, _)),
    copy_term(Conditions, Fresh),
    qz_conditions(Fresh, Record).
qz_rule_matches(_, N) :-
    qz_call(qz_rule_base(rule(N, [], _))).

qz_rule_count(N, Count) :-
    aggregate_all(count,
                  ( qz_call(qz_record(_, Record)),
                    qz_rule_matches(Record, N)
                  ),
                  Count).

qz_classify(Record, N, Prediction) :-
    findall(Len-M,
            ( qz_call(qz_rule(M, Conditions, _)),
              copy_term(Conditions, Fresh),
              qz_conditions(Fresh, Record),
              length(Conditions, Len)
            ),
            Matches),
    Matches \== [],
    max_member(_-N, Matches),
    qz_call(qz_rule(N, _, Prediction)).
