// Rule export: the worked tree's texts in every form, the selections on a
// root-only tree and on the worked tree, and the texts run by real
// consumers over the committed records: SQLite and PostgreSQL count each
// leaf's records with its query, PSPP runs the SPSS syntax and SWI-Prolog
// the facts with our rule base; a value that would end an SQL string and
// drop a table changes no count and drops nothing.
#include "rules_export.h"
#include "rules_fixture.h"
#include "rules_syntax.h"
#include "qz_tree.h"

#include "../dmz/odbc_env.h"
#include "filedmz.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include "../scratch_dir.h"
#include "../support/files.h"

using namespace rules_fix;

namespace {

// Runs one export from the given start node into a string. The check is EXPECT rather than ASSERT
// because ASSERT can only return from a void function, so after a failed export the caller still
// gets whatever text was written and its own comparison fails as well. Without a rule base the
// Prolog form consists of the rules alone.
std::string export_text(qzt *start, rules_form form, int selection, const char *rule_base = nullptr)
{
    string_sink out;
    rules_request rq;
    rq.form = form;
    rq.selection = selection;
    rq.msg = catalogue_text;
    rq.rule_base = rule_base;
    EXPECT_EQ(rules_export(start, rq, out), 0);
    return out.text;
}

// Compares the first rule byte by byte and the later ones by their telling lines. Conditions run
// from the leaf up to the root, which is why AGE, the deeper split, stands before REGION in both
// forms.
TEST(RulesExport, WorkedTreeSqlAndKeyword)
{
    worked_tree t;
    // The left child exists only once the tree has been grown, so this stops the test before a
    // null start node is used.
    ASSERT_NE(t.left, nullptr);
    std::string sql = export_text(t.tree, RULES_SQL, RULES_TERMINAL);
    // The text is cut at the heading of rule 2, so the blank line that ends rule 1 is part of the
    // comparison. An interval holds its lower bound and not its upper one: a record of AGE 40
    // belongs to rule 2, not to rule 1.
    EXPECT_EQ(sql.substr(0, sql.find("/* SQLxxx 2")),
              "/* SQLxxx 1 */\nselect * from \"table\"\nwhere\n\t(\n\t\t( ( AGE >= 18 ) and ( AGE < 40 ) )\n"
              "\t) and (\n\t\t REGION = 'north' or\n\t\t REGION = 'east'\n\t);\n\n");
    // The last interval is closed at both ends, otherwise the records with the highest AGE, 65,
    // would fall into no rule.
    EXPECT_NE(sql.find("\t\t( ( AGE >= 40 ) and ( AGE <= 65 ) )\n"), std::string::npos);
    // South is not split further, so its rule has the REGION condition alone, in a single bracket
    // and with no "and".
    EXPECT_NE(sql.find("/* SQLxxx 3 */\nselect * from \"table\"\nwhere\n\t(\n\t\t REGION = 'south'\n\t);\n\n"),
              std::string::npos);
    // The tree has three leaves and the terminal selection writes one query for each, so a fourth
    // heading would mean that an inner node had slipped in.
    EXPECT_EQ(sql.find("/* SQLxxx 4"), std::string::npos);

    std::string kw = export_text(t.tree, RULES_KEYWORD, RULES_TERMINAL);
    // The keyword form shows the same bounds as brackets, with [18, 40) for 18 up to but not
    // including 40. The percentages are padded to one width, hence the extra blanks before 0.0%.
    EXPECT_EQ(kw.substr(0, kw.find("RULE_2")),
              "RULE_1 IF\n\tAGE = [18, 40)\n\tREGION = \"north\", \"east\"\nTHEN\n\tY = no 100.0%\n\tY = yes   0.0%\n\n\n");
    EXPECT_NE(kw.find("\tAGE = [40, 65]\n"), std::string::npos);
}

// Pins the two nested forms whole, since indentation, blanks at line ends and the nesting of the
// blocks all count. Both give an inner node's shares first and then its children's conditions
// inside the same block.
TEST(RulesExport, WorkedTreeSasAndVisualBasic)
{
    worked_tree t;
    ASSERT_NE(t.left, nullptr);
    // For a north or east record the shares 0.6 and 0.4 are assigned first, and the AGE block then
    // overwrites them with 1 and 0 or the reverse. A record whose AGE fits neither interval
    // therefore keeps the inner node's shares. In the input line the $ marks REGION as a character
    // variable, while AGE is numeric.
    const std::string sas_lines[] = {"data rules;",
                                     "input REGION  $ AGE ;",
                                     "",
                                     "        IF REGION =  'north'",
                                     "        OR",
                                     "        REGION = 'east'",
                                     "        THEN ",
                                     "        DO;",
                                     "        do;",
                                     "        no = 0.600000;",
                                     "        yes = 0.400000;",
                                     "        end;",
                                     "            IF AGE >= 18 AND AGE < 40",
                                     "            THEN ",
                                     "            do;",
                                     "            no = 1.000000;",
                                     "            yes = 0.000000;",
                                     "            end;",
                                     "            ELSE IF AGE >= 40 AND AGE <= 65",
                                     "            THEN ",
                                     "            do;",
                                     "            no = 0.000000;",
                                     "            yes = 1.000000;",
                                     "            end;",
                                     "        END; ",
                                     "",
                                     "        IF REGION =  'south'",
                                     "        THEN ",
                                     "        do;",
                                     "        no = 0.400000;",
                                     "        yes = 0.600000;",
                                     "        end;",
                                     "cards;",
                                     "input data here",
                                     "proc print;",
                                     "run;"};
    // Each entry gets its newline here, so the entries must keep their own trailing blanks, as in
    // "THEN ", for the comparison to hold.
    std::string sas;
    for (const auto &l : sas_lines)
        sas += l + "\n";
    // The dialog forces all nodes for the nested forms.
    EXPECT_EQ(export_text(t.tree, RULES_SAS, RULES_ALL), sas);

    // The parameter list is one line of output spelled as two adjacent literals, which the
    // language joins; a comma between them would turn it into two lines. The nodes are numbered
    // depth first without the root: 1 for north and east, 2 and 3 for its AGE leaves, 4 for south.
    // The empty last entry is the blank line after End Sub.
    const std::string vb_lines[] = {
        "' Visual Basic Tree Implementation Function",
        "Public Sub TreeModel (ByRef REGION as String, ByRef AGE as Double, ByRef no As Double, ByRef yes As "
        "Double, ByRef node_id as Integer)",
        "        If REGION =  \"north\" Or REGION = \"east\" Then",
        "            no = 0.600000",
        "            yes = 0.400000",
        "            node_id = 1",
        "            If AGE >= 18 And AGE < 40 Then",
        "                no = 1.000000",
        "                yes = 0.000000",
        "                node_id = 2",
        "            ElseIf AGE >= 40 AND AGE <= 65 Then",
        "                no = 0.000000",
        "                yes = 1.000000",
        "                node_id = 3",
        "            End If",
        "        ElseIf REGION = \"south\" Then",
        "            no = 0.400000",
        "            yes = 0.600000",
        "            node_id = 4",
        "        End If",
        "End Sub",
        ""};
    std::string vb;
    for (const auto &l : vb_lines)
        vb += l + "\n";
    EXPECT_EQ(export_text(t.tree, RULES_VB, RULES_ALL), vb);
}

// Each form and selection on a tree that is only a root: one rule without
// conditions (SPSS: only its header and the execute line).
TEST(RulesExport, RootOnlyTree)
{
    // With false the fixture stays at its root, so there is no left child to check and the
    // assertion is on the tree itself.
    worked_tree t(false);
    ASSERT_NE(t.tree, nullptr);
    // These four forms are compared whole. SPSS, SAS and Visual Basic follow inside the loop with
    // checks of their own.
    struct {
        rules_form form;
        std::string want;
    } cases[] = {
        {RULES_PLAIN, std::string("Rule 1:\n\tall records\nthen\n\tY = no  53.3%\n\tY = yes  46.7%\n\n\n")},
        {RULES_KEYWORD, "RULE_1 IF\n\tall_data\nTHEN\n\tY = no  53.3%\n\tY = yes  46.7%\n\n\n"},
        {RULES_SQL, "/* SQLxxx 1 */\nselect * from \"table\"\n;\n\n"},
        {RULES_PROLOG, "qz_rule_base(rule(1, [], ...)).\n\n"},
    };
    // The root is at once the only leaf, the only node and the current node, so the three
    // selections must give identical texts.
    for (int selection : {RULES_TERMINAL, RULES_ALL, RULES_CURRENT}) {
        for (const auto &c : cases)
            EXPECT_EQ(export_text(t.tree, c.form, selection), c.want) << c.form << " " << selection;
        // The root has no condition to test, so the SPSS text may describe its variables but must
        // not hold an IF.
        std::string spss = export_text(t.tree, RULES_SPSS, selection);
        EXPECT_EQ(spss.find("IF "), std::string::npos);
        EXPECT_NE(spss.find("COMMENT \tDVno (for DV out no probablity).\n"), std::string::npos);
        // The ten characters are the newline, the eight of "execute." and the closing newline. A
        // text shorter than that would make substr throw instead of failing the comparison.
        EXPECT_EQ(spss.substr(spss.size() - 10), "\nexecute.\n");
        // The input line lists the fields used in splits, and without a split it names none. The
        // frame around the missing rules is still written.
        EXPECT_EQ(export_text(t.tree, RULES_SAS, selection),
                  "data rules;\ninput ;\n\ncards;\ninput data here\nproc print;\nrun;\n");
        // Without predictors the parameter list begins with the class shares and ends with
        // node_id, and the body of the procedure is empty.
        EXPECT_EQ(export_text(t.tree, RULES_VB, selection),
                  "' Visual Basic Tree Implementation Function\nPublic Sub TreeModel (ByRef no As Double, ByRef yes As "
                  "Double, ByRef node_id as Integer)\nEnd Sub\n\n");
    }
}

// Selections on the worked tree: which rules come, in which order.
TEST(RulesExport, Selections)
{
    worked_tree t;
    ASSERT_NE(t.left, nullptr);
    // Collects the condition lines of each keyword rule and drops its number, so a rule's place in
    // the vector shows the order of writing. Group 1 takes the whole run of lines that begin with
    // a tab, up to THEN. The matches point into the text, which is often a temporary of the
    // caller, so they are copied into strings before the lambda returns.
    auto heads = [](const std::string &text) {
        std::vector<std::string> out;
        std::regex re("RULE_\\d+ IF\n((\t[^\n]*\n)*)THEN");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
            out.push_back((*it)[1]);
        return out;
    };
    auto all = heads(export_text(t.tree, RULES_KEYWORD, RULES_ALL));
    // The five nodes come depth first: the root at 0, north and east at 1, its two AGE leaves at 2
    // and 3, and south at 4.
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[0], "\tall_data\n");
    EXPECT_EQ(all[1], "\tREGION = \"north\", \"east\"\n");
    EXPECT_EQ(all[4], "\tREGION = \"south\"\n");
    // The current selection gives the start node alone, even though this one has children.
    auto cur = heads(export_text(t.left, RULES_KEYWORD, RULES_CURRENT));
    ASSERT_EQ(cur.size(), 1u);
    EXPECT_EQ(cur[0], "\tREGION = \"north\", \"east\"\n");
    // The export starts below the root, yet its rules still carry the REGION condition. Conditions
    // are gathered up to the root and not just to the start node, so each rule can be used on the
    // full table.
    auto below = heads(export_text(t.left, RULES_KEYWORD, RULES_TERMINAL));
    ASSERT_EQ(below.size(), 2u);
    EXPECT_EQ(below[1], "\tAGE = [40, 65]\n\tREGION = \"north\", \"east\"\n");
    // Prolog numbers the root 1 when all nodes start there.
    std::string pl = export_text(t.tree, RULES_PROLOG, RULES_ALL);
    // The clause for the root takes 31 characters and the blank line after it two, so the 34th is
    // the q of the next clause. It shows that the root's clause is written once and is followed by
    // a rule.
    EXPECT_EQ(pl.substr(0, 34), "qz_rule_base(rule(1, [], ...)).\n\nq");
    // Counting the root as 1 gives the last of the five nodes, south, the number 5.
    EXPECT_NE(pl.find("qz_rule(5,"), std::string::npos);
    // SPSS numbers the nodes it writes.
    std::string spss = export_text(t.tree, RULES_SPSS, RULES_ALL);
    // The root has no condition and therefore no NODE line in SPSS, so the four nodes below it
    // take the numbers 1 to 4. South is 4 here but 5 in the Prolog text.
    EXPECT_NE(spss.find(" NODE=4.\n"), std::string::npos);
    EXPECT_EQ(spss.find(" NODE=5.\n"), std::string::npos);
}

// Every form and selection on the worked tree: how many rules come (the
// nested forms write the whole subtree of an inner node they are given).
TEST(RulesExport, FormsBySelection)
{
    // The marks are chosen to occur once for each rule. "qz_rule" also matches the start of
    // qz_rule_base, which is how the root gets counted, and "node_id = " with its equals sign
    // passes over the parameter in the procedure's header. The nested forms write no rule under
    // the terminal selection, so their first number is 0; for the inner node they write the node
    // and its two leaves, 3.
    worked_tree t;
    ASSERT_NE(t.left, nullptr);
    struct {
        rules_form form;
        const char *mark;
        size_t terminal, all, current;
    } cases[] = {{RULES_PLAIN, "Rule ", 3, 5, 1},        {RULES_KEYWORD, "RULE_", 3, 5, 1},
                 {RULES_SQL, "/* SQLxxx", 3, 5, 1},     {RULES_SPSS, " NODE=", 3, 4, 1},
                 {RULES_PROLOG, "qz_rule", 3, 5, 1},    {RULES_SAS, "THEN ", 0, 4, 3},
                 {RULES_VB, "node_id = ", 0, 4, 3}};
    // Counts how often the mark occurs. The search resumes one character after each hit, which is
    // enough because none of the marks can overlap with itself.
    auto count = [](const std::string &text, const std::string &mark) {
        size_t n = 0;
        for (size_t p = text.find(mark); p != std::string::npos; p = text.find(mark, p + 1))
            ++n;
        return n;
    };
    // The first two selections start at the root and the current one at the inner node, so a
    // nested form has a subtree to write there.
    for (const auto &c : cases) {
        EXPECT_EQ(count(export_text(t.tree, c.form, RULES_TERMINAL), c.mark), c.terminal) << c.form;
        EXPECT_EQ(count(export_text(t.tree, c.form, RULES_ALL), c.mark), c.all) << c.form;
        EXPECT_EQ(count(export_text(t.left, c.form, RULES_CURRENT), c.mark), c.current) << c.form;
    }
}

// A name stays bare only when it is a plain word that is not reserved. A reserved word, a blank, a
// quote inside or a leading digit puts it in double quotes, and an inner double quote is doubled:
// a"b becomes "a""b".
TEST(RulesExport, SqlIdentifiers)
{
    EXPECT_EQ(sql_identifier("AGE"), "AGE");
    EXPECT_EQ(sql_identifier("order"), "\"order\"");
    EXPECT_EQ(sql_identifier("annual income"), "\"annual income\"");
    EXPECT_EQ(sql_identifier("a\"b"), "\"a\"\"b\"");
    EXPECT_EQ(sql_identifier("2x"), "\"2x\"");
}

// The SAS and Visual Basic texts of every tree parse as their languages: one
// IF per condition with its values joined by OR, only input variables in SAS
// conditions, IsNull only of Variant parameters. The checks themselves
// refuse the texts of those faults.
TEST(RulesExport, SasAndVisualBasicPassASyntaxCheck)
{
    // The two fixtures complement each other: the worked tree has simple names and values, while
    // the records tree brings missing cities, dates, quotes in values and names with blanks.
    worked_tree worked;
    records_tree records;
    ASSERT_NE(worked.tree, nullptr);
    ASSERT_NE(records.tree, nullptr);
    for (qzt *tree : {worked.tree, records.tree}) {
        // Each tree is exported from its root and from its first two children, so the text of a
        // start node below the root has to be a complete program too. In the worked tree the
        // second child is a leaf, which covers a start without children.
        for (qzt *start : {tree, child(tree, 0), child(tree, 1)}) {
            const std::string sas = export_text(start, RULES_SAS, RULES_ALL);
            EXPECT_EQ(rules_syntax::sas_error(sas), "") << sas;
            const std::string vb = export_text(start, RULES_VB, RULES_ALL);
            EXPECT_EQ(rules_syntax::vb_error(vb), "") << vb;
        }
    }
    // Some cities are missing and their test is IsNull, which needs a Variant. Declared as String,
    // the parameter could not hold Null.
    EXPECT_NE(export_text(records.tree, RULES_VB, RULES_ALL).find("ByRef city as Variant"), std::string::npos);
    // Each text breaks one rule: a second IF after OR, a variable absent from the input line, ELSE
    // without an IF, a DO without its end, IsNull of a Double, an open string, a lacking End If,
    // and names that begin with an underscore or a digit. Without these cases a checker that
    // accepted anything would let the loop above pass.
    const struct {
        const char *text;
        bool sas;
    } bad[] = {
        {"data rules;\ninput A ;\nIF A = 1\nOR\nIF A = 2\nTHEN do;\nx = 1;\nend;\ncards;\nproc print;\nrun;\n", true},
        {"data rules;\ninput A ;\nIF B = 1 THEN do;\nx = 1;\nend;\ncards;\nproc print;\nrun;\n", true},
        {"data rules;\ninput A ;\nELSE IF A = 1 THEN x = 1;\ncards;\nproc print;\nrun;\n", true},
        {"data rules;\ninput A ;\nIF A = 1 THEN DO;\nx = 1;\ncards;\nproc print;\nrun;\n", true},
        {"Public Sub T (ByRef a as Double, ByRef n as Double)\nIf IsNull(a) Then\nn = 1\nEnd If\nEnd Sub\n", false},
        {"Public Sub T (ByRef a as String, ByRef n as Double)\nIf a = \"x Then\nn = 1\nEnd If\nEnd Sub\n", false},
        {"Public Sub T (ByRef a as Variant, ByRef n as Double)\nIf IsNull(a) Then\nn = 1\nEnd Sub\n", false},
        {"Public Sub T (ByRef _a as Double, ByRef n as Double)\nIf _a = 1 Then\nn = 1\nEnd If\nEnd Sub\n", false},
        {"Public Sub T (ByRef 2a as Double, ByRef n as Double)\nIf 2a = 1 Then\nn = 1\nEnd If\nEnd Sub\n", false},
    };
    for (const auto &b : bad)
        EXPECT_NE(b.sas ? rules_syntax::sas_error(b.text) : rules_syntax::vb_error(b.text), "") << b.text;
}

// The plain rules write cut points in the shortest text that reads back as
// the same number, as the keyword form does: -1e-07 is not "-0", and 0 and
// 1e-07 are told apart.
TEST(RulesExport, PlainRulesNumbersReadBackTheSame)
{
    worked_tree t(false);
    ASSERT_NE(t.tree, nullptr);
    // Four cut points make three intervals. They lie so close to zero, or have so many digits,
    // that a format of six significant digits would lose them: 123456789.125 would come out as
    // 1.23457e+08.
    value_cuts(t.tree, t.age, {-1e-7, 0, 1e-7, 123456789.125});
    // The list is indexed by category. Entry 0 is -1 and puts category 0 in no group, and
    // categories 1 to 3, the three intervals, go to children 0 to 2.
    t.tree = grow(t.tree, t.age, {-1, 0, 1, 2});
    ASSERT_NE(t.tree, nullptr);
    const std::string plain = export_text(t.tree, RULES_PLAIN, RULES_TERMINAL);
    const std::string keyword = export_text(t.tree, RULES_KEYWORD, RULES_TERMINAL);
    // The two forms must agree on the numbers and differ only in the blank after the comma. Each
    // row is one leaf, and only the last interval is closed on the right.
    const struct {
        const char *plain, *keyword;
    } rows[] = {{"\tAGE = [-1e-07,0)\n", "\tAGE = [-1e-07, 0)\n"},
                {"\tAGE = [0,1e-07)\n", "\tAGE = [0, 1e-07)\n"},
                {"\tAGE = [1e-07,123456789.125]\n", "\tAGE = [1e-07, 123456789.125]\n"}};
    for (const auto &r : rows) {
        EXPECT_NE(plain.find(r.plain), std::string::npos) << r.plain << " in\n" << plain;
        EXPECT_NE(keyword.find(r.keyword), std::string::npos) << r.keyword << " in\n" << keyword;
    }
}

// A text value longer than the value formatter's buffer (a 351-byte
// strL) comes out whole in every form that writes values.
TEST(RulesExport, LongTextsAreWrittenWhole)
{
    tree_fixture t;
    t.src.field("note", V_STRING);
    t.src.field("y", V_STRING);
    // Every tenth byte is replaced by a letter that moves through the alphabet, at positions 0, 10
    // and so on up to 350. A piece that was dropped, repeated or moved would therefore break the
    // match, which a run of equal letters might not show.
    std::string longer(351, 'x');
    for (size_t i = 0; i < longer.size(); i += 10)
        longer[i] = (char)('a' + (i / 10) % 26);
    const char *notes[] = {longer.c_str(), "short", longer.c_str(), "short"};
    const char *ys[] = {"yes", "no", "yes", "no"};
    for (int r = 0; r < 4; r++)
        t.src.add({t.src.text(notes[r]), t.src.text(ys[r])});
    ASSERT_TRUE(t.import());
    const int32_t note = t.data->field("note");
    t.tree = make_tree(t.data->d, t.host.ctx, t.data->field("y"));
    ASSERT_NE(t.tree, nullptr);
    // The groups are given by value here instead of by category number: the long text goes to
    // child 0 and the short one to child 1, so the long text is the condition of a leaf of its
    // own.
    t.tree = grow(t.tree, note, groups_of(*t.data, note, {{t.src.text(longer.c_str()), 0}, {t.src.text("short"), 1}}));
    ASSERT_NE(t.tree, nullptr);
    // SAS and Visual Basic are not in the list, because they write no rules under the terminal
    // selection used here.
    for (rules_form form : {RULES_PLAIN, RULES_KEYWORD, RULES_SQL, RULES_SPSS, RULES_PROLOG}) {
        const std::string text = export_text(t.tree, form, RULES_TERMINAL);
        EXPECT_NE(text.find(longer), std::string::npos) << form << ":\n" << text;
    }
}

// Quoting, literals and names over the records tree.
TEST(RulesExport, ValuesAndNames)
{
    records_tree t;
    ASSERT_NE(t.tree, nullptr);
    std::string sql = export_text(t.tree, RULES_SQL, RULES_TERMINAL);
    // SQL strings stand in single quotes, so a single quote inside is doubled while a double
    // quote, as in the next check, is left alone.
    EXPECT_NE(sql.find(" region = 'O''Brien'"), std::string::npos);
    EXPECT_NE(sql.find(" region = 'say \"hi\"'"), std::string::npos);
    EXPECT_NE(sql.find("\"annual income\" >= 1234567.5 )"), std::string::npos);
    // The limits keep all their digits. Rounded to six decimals, 0.1234567 would become 0.123457,
    // and a record exactly on the limit would drop out of its own leaf.
    EXPECT_NE(sql.find("( ( ratio >= 0.1234567 ) and ( ratio <= 0.5 ) )"), std::string::npos);
    EXPECT_NE(sql.find(" since = '1998-09-25'"), std::string::npos);
    // A missing value needs IS NULL, because in SQL a comparison with NULL by the equals sign is
    // never true.
    EXPECT_NE(sql.find(" city IS NULL"), std::string::npos);
    EXPECT_NE(sql.find(" \"order\" = 1"), std::string::npos);
    std::string spss = export_text(t.tree, RULES_SPSS, RULES_TERMINAL);
    // The field "annual income" is called annual in the SPSS text, where the name ends at the
    // blank. SAS turns the blank into an underscore and keeps eight characters, annual_i, and
    // Visual Basic keeps the whole of annual_income.
    EXPECT_NE(spss.find("( ( annual >= 1234567.5 )"), std::string::npos);
    // DATE.MDY takes month, day and year in that order, so 1998-09-25 becomes 9,25,1998.
    EXPECT_NE(spss.find(" since = DATE.MDY(9,25,1998)"), std::string::npos);
    // A missing text is compared with the empty string in SPSS, so the data must declare '' as the
    // missing value of city for both to mean the same.
    EXPECT_NE(spss.find(" city = \"\""), std::string::npos);
    // SPSS strings stand in double quotes here, so the double quotes are the ones doubled, the
    // reverse of the SQL form.
    EXPECT_NE(spss.find(" region = \"say \"\"hi\"\"\""), std::string::npos);
    std::string sas = export_text(t.tree, RULES_SAS, RULES_ALL);
    EXPECT_NE(sas.find("IF since =  '25SEP1998'd"), std::string::npos);
    EXPECT_NE(sas.find("MISSING(city)"), std::string::npos);
    EXPECT_NE(sas.find("'O''Brien'"), std::string::npos);
    // Region and city are followed by $ because they are texts. The date has none, since SAS holds
    // dates as numbers.
    EXPECT_NE(sas.find("input region  $ annual_i ratio city  $ since order ;"), std::string::npos);
    std::string vb = export_text(t.tree, RULES_VB, RULES_ALL);
    EXPECT_NE(vb.find("ByRef annual_income as Double"), std::string::npos);
    // A date literal in Visual Basic stands between # signs with the month first.
    EXPECT_NE(vb.find("#9/25/1998#"), std::string::npos);
    EXPECT_NE(vb.find("IsNull(city)"), std::string::npos);
    std::string pl = export_text(t.tree, RULES_PROLOG, RULES_TERMINAL);
    // A Prolog variable must start with a capital letter or an underscore, so the field's real
    // name is kept as a quoted atom and paired with the variable Annual_income that the conditions
    // use.
    EXPECT_NE(pl.find("varinfo('annual income', Annual_income)"), std::string::npos);
    EXPECT_NE(pl.find("Region = 'O''Brien'"), std::string::npos);
    EXPECT_NE(pl.find("Since = date(1998,9,25)"), std::string::npos);
    // A missing value is the plain atom missing, and the facts given to the rules must use the
    // same atom.
    EXPECT_NE(pl.find("City = missing"), std::string::npos);
    EXPECT_NE(pl.find("(1234567.5 =< Annual_income, Annual_income =<2000000.5)"), std::string::npos);
    std::string kw = export_text(t.tree, RULES_KEYWORD, RULES_TERMINAL);
    EXPECT_NE(kw.find("\"say \"\"hi\"\"\""), std::string::npos);
    EXPECT_NE(kw.find("since = 1998/09/25"), std::string::npos);
}

// SAS names are cut to eight characters, where two may clash; SPSS names
// are whole up to 64 bytes (the names of a data file since SPSS 12) and cut
// there on a character boundary, where two may clash as well.
TEST(RulesExport, ClashingShortNames)
{
    // A tree split on field 0, its first group on field 1.
    const auto grown = [](tree_fixture &t, const std::string &a, const std::string &b) {
        t.src.field(a.c_str(), V_STRING);
        t.src.field(b.c_str(), V_STRING);
        t.src.field("y", V_STRING);
        // Both values of the first field and both of the second occur, so each of the two splits
        // below has two groups to fill.
        const char *rows[][3] = {{"a", "c", "no"}, {"a", "d", "yes"}, {"b", "c", "yes"}, {"b", "d", "no"}};
        for (auto &r : rows)
            t.src.add({t.src.text(r[0]), t.src.text(r[1]), t.src.text(r[2])});
        // An ASSERT inside the lambda leaves only the lambda, which is why the callers check the
        // tree again after the call.
        ASSERT_TRUE(t.import());
        t.tree = make_tree(t.data->d, t.host.ctx, 2);
        ASSERT_NE(t.tree, nullptr);
        // Categories 1 and 2 of the first field go to children 0 and 1. Only child 0 is split
        // again, which is enough to bring both names into one rule.
        t.tree = grow(t.tree, 0, {-1, 0, 1});
        grow(child(t.tree, 0), 1, {-1, 0, 1});
    };
    // The two names share their first eight characters, incomegr. SPSS keeps them whole and needs
    // no change, while in SAS the first keeps incomegr and the second becomes income1.
    tree_fixture t;
    grown(t, "incomegroup", "incomegr_b");
    ASSERT_NE(t.tree, nullptr);
    std::string spss = export_text(t.tree, RULES_SPSS, RULES_TERMINAL);
    EXPECT_NE(spss.find(" incomegroup = \"a\""), std::string::npos) << spss;
    EXPECT_NE(spss.find(" incomegr_b = \"c\""), std::string::npos) << spss;
    std::string sas = export_text(t.tree, RULES_SAS, RULES_ALL);
    EXPECT_NE(sas.find("input incomegr  $ income1  $ ;"), std::string::npos);

    // Names past 64 bytes: the first 64 (a Greek name is not cut inside a
    // letter), and for a second name of the same 64 its first 56 bytes and
    // the field's number.
    const std::string greek = "\xce\xb5\xce\xb9\xcf\x83\xce\xbf\xce\xb4\xce\xb7\xce\xbc\xce\xb1"; // 8 letters, 16 bytes
    // The leading a shifts the two-byte letters to odd offsets: the letter at offsets 63 and 64
    // straddles the limit of 64 bytes, so the name has to end after 63.
    const std::string long_a = "a" + greek + greek + greek + greek + "_one"; // the 64th byte ends inside a letter
    const std::string long_b = "a" + greek + greek + greek + greek + "_two";
    tree_fixture l;
    grown(l, long_a, long_b);
    ASSERT_NE(l.tree, nullptr);
    spss = export_text(l.tree, RULES_SPSS, RULES_TERMINAL);
    // The first name is a and 31 letters, 63 bytes. For the second, 56 bytes would again split a
    // letter, so it keeps a and 27 letters, 55 bytes, followed by 1, the number of its field.
    const std::string cut_a = long_a.substr(0, 63), cut_b = long_b.substr(0, 55) + "1";
    EXPECT_NE(spss.find(" " + cut_a + " = \"a\""), std::string::npos) << spss;
    EXPECT_NE(spss.find(" " + cut_b + " = \"c\""), std::string::npos) << spss;
}

// Class labels that are no names become valid, distinct names.
TEST(RulesExport, ClassLabelsAsNames)
{
    tree_fixture t;
    t.src.field("x", V_STRING);
    t.src.field("y", V_STRING);
    // "1 a" and "1-a" differ only in a character that no name may hold, so both would turn into
    // the same 1_a. The third label has a quote inside, which is replaced as well.
    const char *rows[][2] = {{"a", "1 a"}, {"a", "1-a"}, {"b", "1 a"}, {"b", "x\"y"}};
    for (auto &r : rows)
        t.src.add({t.src.text(r[0]), t.src.text(r[1])});
    ASSERT_TRUE(t.import());
    t.tree = make_tree(t.data->d, t.host.ctx, 1);
    ASSERT_NE(t.tree, nullptr);
    t.tree = grow(t.tree, 0, {-1, 0, 1});
    // categories of y: 1 "1 a", 2 "1-a", 3 "x\"y"
    std::string spss = export_text(t.tree, RULES_SPSS, RULES_TERMINAL);
    // These are the shares of group a, which holds one record of "1 a" and one of "1-a": 0.5 each
    // and 0 for the third class. The second name gets _2 to keep it apart from the first.
    EXPECT_NE(spss.find("DV_1_a = 0.500000."), std::string::npos) << spss;
    EXPECT_NE(spss.find("DV_1_a_2 = 0.500000."), std::string::npos) << spss;
    EXPECT_NE(spss.find("DVx_y = 0.000000."), std::string::npos) << spss;
    std::string vb = export_text(t.tree, RULES_VB, RULES_ALL);
    EXPECT_NE(vb.find("ByRef v1_a As Double, ByRef v1_a_2 As Double, ByRef x_y As Double, ByRef node_id"),
              std::string::npos)
        << vb;
    std::string pl = export_text(t.tree, RULES_PROLOG, RULES_TERMINAL);
    // Prolog needs no renaming, because a quoted atom can hold the label as it is, including the
    // double quote.
    EXPECT_NE(pl.find("(0.5, '1 a'),\n\t\t(0.5, '1-a'),\n\t\t(0, 'x\"y')"), std::string::npos) << pl;
}

// Visual Basic names of fields and classes that are keywords of the
// language, no identifiers, or the procedure's own outputs: each becomes a
// name the language takes, told apart from the others without regard to
// case, and the procedure passes the syntax check, which refuses a keyword
// or a name given twice as a parameter or one that does not start with a
// letter.
TEST(RulesExport, VisualBasicNamesThatAreKeywords)
{
    // A keyword gets an underscore at its end, and a name that may not start as it does gets a v
    // in front, so 1 becomes v1 and _x becomes v_x. A clash with an earlier name or with one of
    // the procedure's outputs adds the class's place in sorted order. Capitals sort first: of
    // Double, Yes and yes the last is third and becomes yes_3, as the language does not tell it
    // from Yes.
    const struct {
        const char *field;     // the predictor's name
        const char *labels[3]; // the target's classes
        const char *want[4];   // parameters of the header, in order (classes sorted)
    } cases[] = {
        {"Next", {"case", "End", "if"}, {"ByRef Next_ as String", "ByRef End_ As Double", "ByRef case_ As Double",
                                          "ByRef if_ As Double"}},
        {"a-b", {"Date", "node_id", "Select"}, {"ByRef a_b as String", "ByRef Date_ As Double",
                                                 "ByRef Select_ As Double", "ByRef node_id_3 As Double"}},
        {"2 x", {"Mean", "stan_dev", "yes"}, {"ByRef v2_x as String", "ByRef Mean_1 As Double",
                                               "ByRef stan_dev_2 As Double", "ByRef yes As Double"}},
        {"String", {"Double", "Yes", "yes"}, {"ByRef String_ as String", "ByRef Double_ As Double",
                                               "ByRef Yes As Double", "ByRef yes_3 As Double"}},
        {"_x", {"1", "V1", "v1"}, {"ByRef v_x as String", "ByRef v1 As Double", "ByRef V1_2 As Double",
                                    "ByRef v1_3 As Double"}},
    };
    for (const auto &c : cases) {
        tree_fixture t;
        t.src.field(c.field, V_STRING);
        t.src.field("y", V_STRING);
        // The predictor alternates with every record and the label has a period of three, so over
        // six records each class falls once into each of the two groups.
        const char *xs[] = {"a", "b", "a", "b", "a", "b"};
        for (int k = 0; k < 6; ++k)
            t.src.add({t.src.text(xs[k]), t.src.text(c.labels[k % 3])});
        ASSERT_TRUE(t.import());
        t.tree = make_tree(t.data->d, t.host.ctx, 1);
        ASSERT_NE(t.tree, nullptr);
        t.tree = grow(t.tree, 0, {-1, 0, 1});
        ASSERT_NE(t.tree, nullptr);
        const std::string vb = export_text(t.tree, RULES_VB, RULES_ALL);
        EXPECT_EQ(rules_syntax::vb_error(vb), "") << vb;
        // The first closing bracket at a line's end finishes the parameter list, so a match in the
        // body of the procedure cannot count.
        std::string header = vb.substr(0, vb.find(")\n"));
        size_t at = 0;
        // Each search starts at the previous hit, which checks the order as well as the presence.
        // The comma is part of the search because node_id always follows as the last parameter.
        for (const char *w : c.want) {
            size_t found = header.find(std::string(w) + ",", at);
            EXPECT_NE(found, std::string::npos) << w << "\n" << header;
            // The position moves only after a hit. Setting it to npos would make the later
            // parameters fail too and hide which one is really absent.
            if (found != std::string::npos)
                at = found;
        }
    }
}

// --- consumers -------------------------------------------------------

std::string sql_string(const std::string &s)
{
    // Written separately from the exporter's own quoting, so the two are checked against each
    // other: O'Brien is stored through 'O''Brien' and must be found by the exported query.
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// INSERT statements of the records (missing city as NULL).
std::vector<std::string> inserts(const records_tree &t, const std::vector<std::string> &cols)
{
    std::vector<std::string> out;
    for (const auto &r : t.rows) {
        // The values follow the column order of the CREATE TABLE in both database tests: region,
        // order, income, ratio, city, since, buy. Numbers go in unquoted as the fixture spells
        // them, and an empty city becomes NULL, which is what the rule's IS NULL looks for.
        std::string s = "INSERT INTO \"table\" VALUES (" + sql_string(r[C_REGION]) + ", " + r[C_ORDER] + ", " +
                        r[C_INCOME] + ", " + r[C_RATIO] + ", " + (r[C_CITY].empty() ? "NULL" : sql_string(r[C_CITY])) +
                        ", " + sql_string(r[C_SINCE]) + ", " + sql_string(r[C_BUY]) + ")";
        out.push_back(s);
    }
    (void)cols;
    return out;
}

// Statement k is compared with leaf k, so the test depends on the export writing its rules in the
// same order as leaves() lists the leaves.
TEST(RulesConsumers, SqliteCountsEveryLeaf)
{
    records_tree t;
    ASSERT_NE(t.tree, nullptr);
    std::vector<qzt *> leaves = t.leaves();
    ASSERT_EQ(leaves.size(), 7u);
    std::string text = export_text(t.tree, RULES_SQL, RULES_TERMINAL);
    // One statement for each leaf is required before any of them is run, since the loop below
    // indexes both lists with the same k.
    std::vector<std::string> st = sql_statements(text);
    ASSERT_EQ(st.size(), leaves.size());

    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    // Table t, with its single row, is there only to be found intact at the end. The date column
    // is text, which serves here because the rule compares it with the same yyyy-mm-dd spelling.
    std::string setup = "CREATE TABLE \"table\" (region TEXT, \"order\" INTEGER, \"annual income\" REAL, ratio REAL, "
                        "city TEXT, since TEXT, buy TEXT); CREATE TABLE t (x INTEGER); INSERT INTO t VALUES (1);";
    for (const auto &s : inserts(t, {}))
        setup += s + ";";
    ASSERT_EQ(sqlite3_exec(db, setup.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    long sum = 0;
    for (size_t k = 0; k < st.size(); ++k) {
        sqlite3_stmt *q = nullptr;
        const char *tail = nullptr;
        // Prepare compiles only the first statement of the text and sets tail to what follows it.
        // A value that closed its string early and began a second statement would show up in tail.
        ASSERT_EQ(sqlite3_prepare_v2(db, st[k].c_str(), -1, &q, &tail), SQLITE_OK) << st[k] << sqlite3_errmsg(db);
        // One statement a rule: nothing but blanks follows it.
        EXPECT_EQ(std::string(tail).find_first_not_of(" \t\n"), std::string::npos) << st[k];
        long n = 0;
        // The loop ends at the first result other than a row, an error included, so a query that
        // fails midway is noticed by its count.
        while (sqlite3_step(q) == SQLITE_ROW)
            ++n;
        // Finalizing comes before the checks, as sqlite3_close refuses to close a connection that
        // still has open statements.
        sqlite3_finalize(q);
        EXPECT_EQ(n, node_count(leaves[k])) << st[k];
        sum += n;
    }
    // Together with the counts for each leaf this shows that the rules split the table without a
    // gap or an overlap.
    EXPECT_EQ(sum, static_cast<long>(t.rows.size()));
    // The whole text run as one script drops nothing.
    EXPECT_EQ(sqlite3_exec(db, text.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "SELECT x FROM t", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// Returns the number of rows the query yields, or -1 with a text in *error when the connection or
// the query fails. A query without rows gives 0, so the two cases stay distinct. The caller must
// pass a valid error pointer.
long odbc_count(const std::string &connect, const std::string &query, std::string *error)
{
    SQLHENV env;
    SQLHDBC dbc;
    SQLHSTMT st;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    // ODBC requires the version to be set on the environment before a connection handle is
    // allocated from it.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    long n = -1;
    if (SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, (SQLCHAR *)connect.c_str(), SQL_NTS, nullptr, 0, nullptr,
                                       SQL_DRIVER_NOPROMPT))) {
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
        if (SQL_SUCCEEDED(SQLExecDirect(st, (SQLCHAR *)query.c_str(), SQL_NTS))) {
            n = 0;
            // SQLFetch returns SQL_NO_DATA after the last row, which does not count as success and
            // ends the loop.
            while (SQL_SUCCEEDED(SQLFetch(st)))
                ++n;
        } else {
            SQLCHAR state[6], text[512];
            SQLINTEGER native;
            SQLSMALLINT len;
            // The message has to be read while the statement handle exists, because freeing the
            // handle discards its diagnostics.
            if (SQLGetDiagRec(SQL_HANDLE_STMT, st, 1, state, &native, text, sizeof text, &len) == SQL_SUCCESS)
                *error = (const char *)text;
        }
        // Handles are released from the inside out: the statement, the connection itself, then its
        // handle and the environment. A connection handle cannot be freed while it is still
        // connected.
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        SQLDisconnect(dbc);
    } else {
        *error = "no connection";
    }
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return n;
}

// Runs the same queries on a stricter server: column types are enforced, and the date is a real
// DATE compared with the quoted literal of the rule.
TEST(RulesConsumers, PostgresCountsEveryLeaf)
{
    records_tree t;
    ASSERT_NE(t.tree, nullptr);
    std::vector<qzt *> leaves = t.leaves();
    std::vector<std::string> st = sql_statements(export_text(t.tree, RULES_SQL, RULES_TERMINAL));
    ASSERT_EQ(st.size(), leaves.size());

    // The directory is declared before the server that uses it, so it is destroyed after the
    // server object.
    ScratchDir scratch("qz_rules_pg_");
    ASSERT_TRUE(scratch.ok());
    std::string dir = scratch.path();
    odbc_fix::pg_server pg;
    pg.port = odbc_fix::free_port();
    ASSERT_TRUE(pg.start(dir)) << "PostgreSQL did not start";
    // The connection string names a data source rather than a server, so the configuration with
    // the chosen port must be in place before the first connection.
    odbc_fix::configure(dir, dir + "/lite.db", pg.port);
    std::string connect = "DSN=PgAnsi;UID=qz;PWD=secret";
    // The columns are DOUBLE PRECISION because REAL is single precision in PostgreSQL, and a ratio
    // of 0.1234567 stored that way could miss its own limit. In SQLite REAL already has eight
    // bytes.
    std::vector<std::string> setup = {
        "CREATE TABLE \"table\" (region TEXT, \"order\" INTEGER, \"annual income\" DOUBLE PRECISION, ratio DOUBLE "
        "PRECISION, city TEXT, since DATE, buy TEXT)",
        "CREATE TABLE t (x INTEGER)", "INSERT INTO t VALUES (1)"};
    for (const auto &s : inserts(t, {}))
        setup.push_back(s);
    EXPECT_EQ(odbc_fix::exec(connect, setup), "");
    long sum = 0;
    for (size_t k = 0; k < st.size(); ++k) {
        std::string error;
        long n = odbc_count(connect, st[k], &error);
        EXPECT_EQ(n, node_count(leaves[k])) << st[k] << error;
        sum += n;
    }
    EXPECT_EQ(sum, static_cast<long>(t.rows.size()));
    std::string error;
    // One row means that the table is still there with its content; a dropped table would give -1
    // and the server's message.
    EXPECT_EQ(odbc_count(connect, "SELECT x FROM t", &error), 1) << error;
    pg.stop();
}

// Runs a shell command, appends its output and error text to *output and returns its exit code.
// The result is -1 if it could not be started or did not exit normally, for instance when a signal
// ended it.
int run_command(const std::string &cmd, std::string *output)
{
    FILE *p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p)
        return -1;
    char buf[4096];
    size_t n;
    // The pipe is read to its end before pclose waits for the command; otherwise a command with
    // much output could block on a full pipe.
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        output->append(buf, n);
    int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Members are initialised in the order of their declaration, so made has to stay ahead of path,
// which copies from it. The tests check for an empty path before they write.
struct rules_dir {
    ScratchDir made{"qz_rules_"};
    std::string path{made.path()};
};

// Runs the SPSS syntax in PSPP (it saves the variable node into
// <dir>/nodes.csv): records per node (0 for none), and the number of
// records; -1 records when PSPP fails (its output in *failure).
std::map<int, long> pspp_node_counts(const rules_dir &dir, const std::string &syntax, long *records,
                                     std::string *failure)
{
    {
        // The inner block closes the file, which flushes it, before PSPP is started on it. The
        // export to CSV comes after the rules and keeps node alone, so each line of the result is
        // one record's rule number.
        std::ofstream f(dir.path + "/rules.sps");
        f << syntax << "SAVE TRANSLATE /OUTFILE='" + dir.path +
                           "/nodes.csv' /TYPE=CSV /FIELDNAMES /KEEP=node /REPLACE.\nEXECUTE.\n";
    }
    std::map<int, long> count;
    *records = -1;
    std::string output;
    // A failure leaves *records at -1 and returns an empty map, so callers check the number of
    // records before they look at the counts.
    if (run_command("pspp -b -O format=txt -o " + dir.path + "/out.txt " + dir.path + "/rules.sps", &output) != 0) {
        *failure = output + test_support::file_bytes(dir.path + "/out.txt");
        return count;
    }
    std::ifstream in(dir.path + "/nodes.csv");
    std::string line;
    std::getline(in, line); // header
    *records = 0;
    while (std::getline(in, line)) {
        ++*records;
        // A record that no rule took has a blank in place of a number and is counted under 0. The
        // exporter numbers rules from 1, so that key is free.
        count[line.find_first_not_of(" ") == std::string::npos ? 0 : std::atoi(line.c_str())]++;
    }
    return count;
}

// Writes the records as delimited text, lets PSPP read them and apply the exported IF commands,
// and compares the records under each node number with the tree.
TEST(RulesConsumers, PsppCountsNodes)
{
    records_tree t(true);
    ASSERT_NE(t.tree, nullptr);
    std::vector<qzt *> leaves = t.leaves();
    rules_dir dir;
    ASSERT_FALSE(dir.path.empty());
    // The records as PSPP reads them (dates as yyyy/mm/dd).
    {
        std::ofstream data(dir.path + "/records.txt");
        for (const auto &r : t.rows) {
            std::string since = r[C_SINCE];
            std::replace(since.begin(), since.end(), '-', '/');
            std::string region;
            // The double quote is the qualifier of the data file, so one inside a region is
            // doubled to be read back as a single character.
            for (char c : r[C_REGION])
                region += c == '"' ? std::string("\"\"") : std::string(1, c);
            data << '"' << region << "\"," << r[C_ORDER] << ',' << r[C_INCOME] << ',' << r[C_RATIO] << ",\""
                 << r[C_CITY] << "\"," << since << ",\"" << r[C_BUY] << "\"\n";
        }
    }
    // The variable list must follow the order in which the fields were written above. MISSING
    // VALUES makes the empty city count as missing, and NUMERIC declares node and the class shares
    // that the rules then fill.
    std::string syntax = "GET DATA /TYPE=TXT /FILE='" + dir.path +
                         "/records.txt' /ARRANGEMENT=DELIMITED /DELIMITERS=',' /QUALIFIER='\"'\n"
                         " /VARIABLES=region A30 order F8.0 income F20.8 ratio F20.10 city A8 since SDATE10 buy A3.\n"
                         "MISSING VALUES city ('').\n"
                         "NUMERIC node DVno DVyes (F8.4).\n" +
                         export_text(t.tree, RULES_SPSS, RULES_TERMINAL);
    long lines = 0;
    std::string failure;
    std::map<int, long> count = pspp_node_counts(dir, syntax, &lines, &failure);
    ASSERT_GE(lines, 0) << failure;
    EXPECT_EQ(lines, static_cast<long>(t.rows.size())) << test_support::file_bytes(dir.path + "/out.txt");
    // Rules are numbered from 1 and the leaves from 0, so leaf k is found under node k + 1.
    for (size_t k = 0; k < leaves.size(); ++k)
        EXPECT_EQ(count[static_cast<int>(k + 1)], node_count(leaves[k])) << "node " << k + 1 << "\n" << syntax;
    // No record may be left without a node, which the counts of the leaves alone would not say
    // directly.
    EXPECT_EQ(count[0], 0);
}

// Texts that SPSS cannot tell apart: "a" and "a " (trailing blanks), a
// missing text and an empty one. The engine's groups keep them apart; the
// SPSS rules leave each such value to the first rule that holds it and say
// so in a comment, so no two rules take the same records. PSPP then counts
// by hand: rule 1 takes a, "a ", missing and "" (5 + 3 + 4 + 2), rule 2
// none, rule 3 the six b.
TEST(RulesConsumers, PsppTextsThatSpssCannotTellApart)
{
    tree_fixture t;
    t.src.field("s", V_STRING);
    t.src.field("y", V_STRING);
    const struct {
        const char *s; // nullptr: missing
        // The counts add up to 20 and differ from each other, so a wrong group shows in the sums.
        // The same numbers serve the engine's tree and the data file.
        int n;
    } rows[] = {{"a", 5}, {"a ", 3}, {"", 2}, {nullptr, 4}, {"b", 6}};
    std::vector<const char *> texts;
    int k = 0;
    // k runs on across the rows, so the classes alternate over the whole data and yes and no get
    // ten records each. The list of texts is filled in the same order for the data file below.
    for (const auto &r : rows)
        for (int i = 0; i < r.n; ++i, ++k) {
            t.src.add({r.s ? t.src.text(r.s) : qz_value{}, t.src.text(k % 2 ? "yes" : "no")});
            texts.push_back(r.s);
        }
    ASSERT_TRUE(t.import());
    const int32_t s = t.data->field("s");
    t.tree = make_tree(t.data->d, t.host.ctx, t.data->field("y"));
    ASSERT_NE(t.tree, nullptr);
    // Child 0 holds missing and "a", child 1 holds "a " and "", and child 2 holds "b". Each of the
    // first two children thus has one value of either pair that SPSS treats as equal.
    t.tree = grow(t.tree, s,
                  groups_of(*t.data, s,
                            {{qz_value{}, 0}, {t.src.text("a"), 0}, {t.src.text("a "), 1}, {t.src.text(""), 1},
                             {t.src.text("b"), 2}}));
    ASSERT_NE(t.tree, nullptr);
    std::vector<long> engine;
    for (qzt *c : {child(t.tree, 0), child(t.tree, 1), child(t.tree, 2)})
        engine.push_back(node_count(c));
    // The engine counts 4 + 5 = 9, 3 + 2 = 5 and 6. These differ on purpose from the 14, 0 and 6
    // that PSPP reaches below.
    ASSERT_EQ(engine, (std::vector<long>{9, 5, 6})) << "the engine keeps the texts apart";

    const std::string rules = export_text(t.tree, RULES_SPSS, RULES_TERMINAL);
    EXPECT_NE(rules.find("COMMENT s: \"a \" is \"a\" to SPSS, which an earlier rule takes.\n"), std::string::npos)
        << rules;
    EXPECT_NE(rules.find("COMMENT s: \"\" is \"\" to SPSS, which an earlier rule takes.\n"), std::string::npos)
        << rules;
    rules_dir dir;
    ASSERT_FALSE(dir.path.empty());
    {
        std::ofstream data(dir.path + "/records.txt");
        // Missing and empty texts are written alike, since the file has no way to tell them apart.
        // The index gives each line a second field.
        for (size_t i = 0; i < texts.size(); ++i)
            data << '"' << (texts[i] ? texts[i] : "") << "\"," << i << "\n";
    }
    const std::string syntax = "GET DATA /TYPE=TXT /FILE='" + dir.path +
                               "/records.txt' /ARRANGEMENT=DELIMITED /DELIMITERS=',' /QUALIFIER='\"'\n"
                               " /VARIABLES=s A4 id F8.0.\n"
                               "MISSING VALUES s ('').\n"
                               "NUMERIC node DVno DVyes (F8.4).\n" +
                               rules;
    long lines = 0;
    std::string failure;
    const std::map<int, long> count = pspp_node_counts(dir, syntax, &lines, &failure);
    ASSERT_EQ(lines, 20) << failure;
    // The whole map is compared, so the absence of key 2 is checked as well: the second rule is
    // left with no records, and no record is without a rule because key 0 is absent too.
    EXPECT_EQ(count, (std::map<int, long>{{1, 14}, {3, 6}})) << syntax << test_support::file_bytes(dir.path + "/out.txt");
}

// An SPSS system file and a portable file as PSPP writes them, the way a
// user brings one: numbers with value labels (one value without a label,
// one missing), and names longer than eight bytes. The tree comes from
// importing that very file, which gives the labels as texts (a portable
// file's as code and label, "001 - 1st"); its SPSS rules must run on the
// file, where the values are numbers, and PSPP counts each leaf's records
// there.
TEST(RulesConsumers, PsppRunsTheRulesOnTheLabelledFileTheTreeCameFrom)
{
    // What differs between the two file kinds is kept in one row each: the commands that write and
    // read the file, the import driver, how a value turns into text, the conditions expected in
    // the rules and the variable names after saving.
    struct format {
        const char *file, *write, *read;
        int driver;
        // The text a value of the file comes in as: its label, or the text
        // of its code where it has none.
        std::string (*text)(const char *code, const char *label);
        const char *compares, *missing; // in the rules
        const char *names[3]; // the file's names of the three variables
    } formats[] = {
        {"passengers.sav", "SAVE OUTFILE", "GET FILE", DMZ_ID_KIT_SPSS,
         [](const char *, const char *label) { return std::string(label); }, "VALUELABEL(passenger_class) = \"1st\"",
         "MISSING(passenger_class)", {"passenger_class", "sex_of_passenger", "survived_voyage"}},
        // A portable file keeps eight upper-case bytes of each name.
        {"passengers.por", "EXPORT OUTFILE", "IMPORT FILE", DMZ_ID_SPSS_POR,
         [](const char *code, const char *label) { return std::string("00") + code + " - " + label; },
         "PASSENGE = 1", "MISSING(PASSENGE)", {"PASSENGE", "SEX_OF_P", "SURVIVED"}},
    };
    for (const format &fm : formats) {
        SCOPED_TRACE(fm.file);
        rules_dir dir;
        ASSERT_FALSE(dir.path.empty());
        const std::string file = dir.path + "/" + fm.file;
        {
            std::ofstream f(dir.path + "/make.sps");
            f << "DATA LIST FREE / passenger_class sex_of_passenger survived_voyage (F8.0).\nBEGIN DATA\n";
            const char *classes[] = {"1", "2", "3", "4", "9", "."}; // 9 has no label, . is missing
            // i % 6 gives each of the six classes 40 records, and sex changes after every block of
            // six, so each class has 20 of either sex. In the next line the two tests joined by ||
            // form the condition of the ?: operator: record 8 has sex 2 and 8 % 3 is 2, so it
            // counts as a survivor.
            for (int i = 0; i < 240; ++i) {
                int cls = i % 6, sex = 1 + (i / 6) % 2;
                bool lives = cls == 0 || sex == 2 ? i % 3 != 0 : i % 4 == 0;
                f << classes[cls] << ' ' << sex << ' ' << (lives ? 1 : 0) << '\n';
            }
            f << "END DATA.\n"
                 "VALUE LABELS passenger_class 1 '1st' 2 '2nd' 3 '3rd' 4 'Crew'\n"
                 " /sex_of_passenger 1 'Male' 2 'Female' /survived_voyage 0 'No' 1 'Yes'.\n"
              << fm.write << "='" << file << "'.\n";
        }
        std::string output;
        // PSPP is run inside the scratch directory, so whatever output file it makes by default
        // lands there.
        ASSERT_EQ(run_command("cd " + dir.path + " && pspp -b make.sps", &output), 0) << output;

        // The drivers have to be set up before one can be looked up by its number.
        ASSERT_EQ(init_drivers(), 1);
        import_driver *drv = get_driver(fm.driver);
        ASSERT_NE(drv, nullptr);
        char message[IMPORT_MESSAGE_SIZE] = "";
        void *source = drv->open(file.c_str(), message, nullptr, nullptr);
        ASSERT_NE(source, nullptr) << message;
        test_host host;
        test_data data(drv->ops, source, host);
        ASSERT_NE(data.d, nullptr);
        const int32_t cls = data.field(fm.names[0]), sex = data.field(fm.names[1]), target = data.field(fm.names[2]);
        ASSERT_GE(cls, 0);
        ASSERT_GE(sex, 0);
        ASSERT_GE(target, 0);
        // The labelled flag is what marks this text field as numbers in the file, and the rules
        // below depend on that difference.
        EXPECT_TRUE(qz_dataset_field_flags(data.d, cls) & QZ_FIELD_LABELLED);
        mem_source texts; // makes the text values
        // Builds a value the way the import spells it. For code 1 that is "1st" from the system
        // file and "001 - 1st" from the portable one; the unlabelled 9 is "9" in the first and
        // "009 - 9" in the second.
        auto in = [&](const char *code, const char *label) { return texts.text(fm.text(code, label)); };
        qzt *tree = make_tree(data.d, host.ctx, target);
        ASSERT_NE(tree, nullptr);
        // Three classes of 40, among them the missing one, form child 0 with 120 records. The
        // third class and the unlabelled 9 form child 1 with 80, and the crew is child 2 with 40.
        tree = grow(tree, cls,
                    groups_of(data, cls,
                              {{qz_value{}, 0}, {in("1", "1st"), 0}, {in("2", "2nd"), 0}, {in("3", "3rd"), 1},
                               {in("9", "9"), 1}, {in("4", "Crew"), 2}}));
        ASSERT_NE(tree, nullptr);
        // Only the middle child is split again. Its two classes have 20 records of each sex, which
        // makes two leaves of 40.
        ASSERT_NE(grow(child(tree, 1), sex, groups_of(data, sex, {{in("1", "Male"), 0}, {in("2", "Female"), 1}})),
                  nullptr);
        // The leaves are listed depth first, the order in which the export numbers its rules.
        const std::vector<qzt *> leaves = {child(tree, 0), child(child(tree, 1), 0), child(child(tree, 1), 1),
                                           child(tree, 2)};
        const std::vector<long> engine = {node_count(leaves[0]), node_count(leaves[1]), node_count(leaves[2]),
                                          node_count(leaves[3])};
        EXPECT_EQ(engine, (std::vector<long>{120, 40, 40, 40}));

        const std::string rules = export_text(tree, RULES_SPSS, RULES_TERMINAL);
        // The rule must address the number in the file and not the imported text. For the system
        // file this goes through the label with VALUELABEL, for the portable file through the code
        // itself.
        EXPECT_NE(rules.find(fm.compares), std::string::npos) << rules;
        EXPECT_NE(rules.find(fm.missing), std::string::npos) << rules;
        const std::string syntax = std::string(fm.read) + "='" + file + "'.\nNUMERIC node DVYes (F8.4).\n" + rules;
        long lines = 0;
        std::string failure;
        const std::map<int, long> count = pspp_node_counts(dir, syntax, &lines, &failure);
        ASSERT_EQ(lines, 240) << failure << syntax;
        // The map is const, so operator[] is not available; a rule without records has no entry
        // and is read as 0.
        for (size_t k = 0; k < leaves.size(); ++k)
            EXPECT_EQ(count.count(static_cast<int>(k + 1)) ? count.at(static_cast<int>(k + 1)) : 0, engine[k])
                << "rule " << k + 1 << "\n" << syntax << test_support::file_bytes(dir.path + "/out.txt");
        EXPECT_EQ(count.count(0), 0u) << syntax;
        // This tree is held by a plain pointer and not by a fixture, so it is freed by hand in
        // each pass, before the data it was grown on goes out of scope.
        qz_tree_free(tree);
    }
}

// Quotes a text as a Prolog atom. The backslash is doubled along with the single quote because it
// begins an escape sequence in a quoted atom.
std::string prolog_atom_text(const std::string &s)
{
    std::string out = "'";
    for (char c : s) {
        if (c == '\'' || c == '\\')
            out += c;
        out += c;
    }
    return out + "'";
}

// Gives a whole number the form of a float, so 1 becomes 1.0, and leaves a text that has a point
// as it is.
std::string prolog_real(const std::string &s)
{
    return s.find('.') == std::string::npos ? s + ".0" : s;
}

// Runs rules.pl over records.pl in dir with SWI-Prolog: the number of
// records each of rules 1 .. n holds for; *output gets what it printed.
std::map<int, long> prolog_rule_counts(const rules_dir &dir, size_t n, std::string *output)
{
    {
        // With initialization(main, main) the script runs main and then exits, with a nonzero code
        // if main fails or throws. The file names are relative, so the command changes into the
        // directory first.
        std::ofstream f(dir.path + "/run.pl");
        f << ":- initialization(main, main).\n"
          << "main :- consult('rules.pl'), consult('records.pl'),\n"
          << "    forall(between(1, " << n << ", N), (qz_rule_count(N, C), format('~w ~w~n', [N, C]))).\n";
    }
    std::map<int, long> count;
    // A failed run gives an empty map. The callers check for that and show what Prolog printed.
    if (run_command("cd " + dir.path + " && swipl -q run.pl", output) != 0)
        return count;
    std::istringstream ls(*output);
    int rule;
    long c;
    // Reading stops at the first word that is not a number, so a warning printed ahead of the
    // counts leaves the map empty or short instead of giving wrong numbers.
    while (ls >> rule >> c)
        count[rule] = c;
    return count;
}

// Turns each record into a qz_record fact with a list of name and value pairs and lets the rule
// base count how many facts each exported rule holds for.
TEST(RulesConsumers, PrologCountsRules)
{
    records_tree t;
    ASSERT_NE(t.tree, nullptr);
    std::vector<qzt *> leaves = t.leaves();
    rules_dir dir;
    ASSERT_FALSE(dir.path.empty());
    // The rule base comes from the source tree and is passed to the export, so rules.pl is
    // complete by itself and the shipped predicates are the ones tested.
    std::string base = test_support::file_bytes(std::string(SOURCE_DIR) + "/ui/lib/qz_rules.pl");
    ASSERT_FALSE(base.empty());
    {
        std::ofstream f(dir.path + "/rules.pl");
        f << export_text(t.tree, RULES_PROLOG, RULES_TERMINAL, base.c_str());
    }
    {
        std::ofstream f(dir.path + "/records.pl");
        long id = 0;
        for (const auto &r : t.rows) {
            int y = 0, m = 0, d = 0;
            // Reading with %d drops the leading zero, so 1998-09-25 becomes date(1998,9,25), the
            // same term as in the rule.
            std::sscanf(r[C_SINCE].c_str(), "%d-%d-%d", &y, &m, &d);
            // The names are the original field names, quoted, since the rules refer to fields by
            // them. Income and ratio are written as floats, the order as an integer, and an empty
            // city as the atom missing that the rules compare with.
            f << "qz_record(" << ++id << ", [" << prolog_atom_text(t.names[C_REGION]) << "-"
              << prolog_atom_text(r[C_REGION]) << ", " << prolog_atom_text(t.names[C_ORDER]) << "-" << r[C_ORDER]
              << ", " << prolog_atom_text(t.names[C_INCOME]) << "-" << prolog_real(r[C_INCOME]) << ", "
              << prolog_atom_text(t.names[C_RATIO]) << "-" << prolog_real(r[C_RATIO]) << ", "
              << prolog_atom_text(t.names[C_CITY]) << "-" << (r[C_CITY].empty() ? "missing" : prolog_atom_text(r[C_CITY]))
              << ", " << prolog_atom_text(t.names[C_SINCE]) << "-date(" << y << "," << m << "," << d << ")"
              << "]).\n";
        }
    }
    std::string output;
    std::map<int, long> count = prolog_rule_counts(dir, leaves.size(), &output);
    ASSERT_FALSE(count.empty()) << output;
    long sum = 0;
    for (size_t k = 0; k < leaves.size(); ++k) {
        EXPECT_EQ(count[static_cast<int>(k + 1)], node_count(leaves[k])) << "rule " << k + 1 << "\n" << output;
        sum += count[static_cast<int>(k + 1)];
    }
    // Since each record is one fact, the sum equals the number of records only if no record is
    // counted by two rules or by none.
    EXPECT_EQ(sum, static_cast<long>(t.rows.size()));
}

// Records that give their numbers as the file wrote them: R's write.csv
// writes a petal width of 1 as 1, the tree holds it as the real 1.0, and
// in Prolog 1 and 1.0 do not unify. Each rule holds for as many records as
// its leaf has, whatever form the facts give a number in.
TEST(RulesConsumers, PrologRulesHoldForNumbersInEveryWrittenForm)
{
    tree_fixture t;
    t.src.field("Petal_Width", V_DOUBLE);
    t.src.field("Sepal_Count", V_INT32);
    t.src.field("Species", V_STRING);
    struct row {
        double width;
        int count;
        const char *species;
        int n;
    } rows[] = {{0.2, 3, "setosa", 5}, {1, 3, "versicolor", 4}, {1, 4, "versicolor", 3}, {1.5, 4, "versicolor", 2},
                {2, 4, "virginica", 6}, {2, 5, "virginica", 1}, {1.5, 5, "virginica", 3}};
    for (const row &r : rows)
        for (int k = 0; k < r.n; ++k)
            t.src.add({v_real(V_DOUBLE, r.width), v_int(V_INT32, r.count), t.src.text(r.species)});
    ASSERT_TRUE(t.import());
    const int32_t width = t.data->field("Petal_Width"), count = t.data->field("Sepal_Count"),
                  species = t.data->field("Species");
    t.tree = make_tree(t.data->d, t.host.ctx, species);
    ASSERT_NE(t.tree, nullptr);
    // Width 0.2 goes to child 0, 1 and 1.5 to child 1, and 2 to child 2. The middle child is then
    // split by count into 3 against 4 and 5, so the four leaves hold 5, 4, 8 and 7 of the 24
    // records.
    t.tree = grow(t.tree, width,
                  groups_of(*t.data, width,
                            {{v_real(V_DOUBLE, 0.2), 0}, {v_real(V_DOUBLE, 1), 1}, {v_real(V_DOUBLE, 1.5), 1},
                             {v_real(V_DOUBLE, 2), 2}}));
    ASSERT_NE(t.tree, nullptr);
    ASSERT_NE(grow(child(t.tree, 1), count,
                   groups_of(*t.data, count,
                             {{v_int(V_INT32, 3), 0}, {v_int(V_INT32, 4), 1}, {v_int(V_INT32, 5), 1}})),
              nullptr);
    std::vector<qzt *> leaves;
    qz_tree_walk(t.tree, [&](qzt *n) {
        // A node is a leaf when its current split lies outside the range of its splits. The walk
        // must visit the leaves in the order the export numbers them, because they are compared by
        // position.
        if (n->cur_split < 0 || n->cur_split >= n->nsplits)
            leaves.push_back(n);
    });
    ASSERT_EQ(leaves.size(), 4u);
    const std::string base = test_support::file_bytes(std::string(SOURCE_DIR) + "/ui/lib/qz_rules.pl");
    ASSERT_FALSE(base.empty());
    const std::string rules = export_text(t.tree, RULES_PROLOG, RULES_TERMINAL, base.c_str());

    struct form {
        const char *name;
        // Writes the same number in either spelling: 1 stays 1 in the first form and is 1.0 in the
        // second. The integer field goes through it too, so a count of 3 also appears as 3.0.
        std::string (*number)(double);
    } forms[] = {
        {"as written by write.csv", [](double x) { return real_text(x); }},
        {"every number a float", [](double x) { return prolog_real(real_text(x)); }},
    };
    // The rules text is made once and used for both forms, so only the facts differ between the
    // runs.
    for (const form &fm : forms) {
        SCOPED_TRACE(fm.name);
        rules_dir dir;
        ASSERT_FALSE(dir.path.empty());
        {
            std::ofstream f(dir.path + "/rules.pl");
            f << rules;
        }
        {
            std::ofstream f(dir.path + "/records.pl");
            long id = 0;
            for (const row &r : rows)
                for (int k = 0; k < r.n; ++k)
                    f << "qz_record(" << ++id << ", ['Petal_Width'-" << fm.number(r.width) << ", 'Sepal_Count'-"
                      << fm.number(r.count) << ", 'Species'-" << prolog_atom_text(r.species) << "]).\n";
        }
        std::string output;
        std::map<int, long> got = prolog_rule_counts(dir, leaves.size(), &output);
        ASSERT_FALSE(got.empty()) << output;
        for (size_t k = 0; k < leaves.size(); ++k)
            EXPECT_EQ(got[static_cast<int>(k + 1)], node_count(leaves[k])) << "rule " << k + 1 << "\n" << rules;
    }
}

} // namespace

// A weighted tree saved and opened again writes the same rules in every
// form: the north leaf's no share is 0.7846335, whose sixth decimal the
// weights' single precision in the tree file turned from 3 into 4.
TEST(RulesExport, WeightedTreeWritesTheSameRulesAfterSaveAndOpen)
{
    tree_fixture t;
    t.src.field("REGION", V_STRING);
    t.src.field("Y", V_STRING);
    t.src.field("W", V_DOUBLE);
    const struct {
        const char *region, *y;
        // The north weights add up to 1, so the share of no there is simply 0.5 + 0.2846335 =
        // 0.7846335. Its seventh decimal is a 5, and the smallest change in the stored weights
        // tips the rounding to six places.
        double w;
    } rows[] = {{"north", "no", 0.5}, {"north", "no", 0.2846335}, {"north", "yes", 0.2153665},
                {"south", "no", 2.0}, {"south", "yes", 3.0},      {"south", "yes", 1.145}};
    for (const auto &r : rows)
        t.src.add({t.src.text(r.region), t.src.text(r.y), v_real(V_DOUBLE, r.w)});
    ASSERT_TRUE(t.import());
    const int32_t region = t.data->field("REGION");
    t.tree = make_tree(t.data->d, t.host.ctx, t.data->field("Y"));
    ASSERT_NE(t.tree, nullptr);
    // The weight is set on the root before it is grown.
    qz_tree_set_weight(t.tree, t.data->field("W"), 0, 1.0);
    // categories: 1 north, 2 south
    t.tree = grow(t.tree, region, {-1, 0, 1});
    ASSERT_NE(t.tree, nullptr);
    // The order matters, because index 3 is used below for the SPSS text.
    const rules_form forms[] = {RULES_PLAIN, RULES_KEYWORD, RULES_SQL, RULES_SPSS, RULES_PROLOG, RULES_SAS, RULES_VB};
    std::vector<std::string> before;
    for (rules_form f : forms)
        before.push_back(export_text(t.tree, f, RULES_ALL));
    // Pins the share itself. Comparing only the two exports would also pass if both had the same
    // wrong number.
    EXPECT_NE(before[3].find("0.784633"), std::string::npos) << before[3];

    // Drops the four characters of the data file's extension. Saving adds .qzt to this base, which
    // is the name removed at the end.
    std::string base = t.data->path.substr(0, t.data->path.size() - 4);
    ASSERT_EQ(qz_tree_save(base.c_str(), t.tree), 0);
    qzt *again = nullptr;
    ASSERT_EQ(qz_tree_open(t.host.handle, base.c_str(), &again), 0);
    ASSERT_NE(again, nullptr);
    // The reopened tree is exported from its root in each form and compared whole, so names,
    // order, shares and limits must all survive the tree file.
    for (size_t k = 0; k < std::size(forms); ++k)
        EXPECT_EQ(export_text(again, forms[k], RULES_ALL), before[k]) << "form " << forms[k];
    // Only the reopened tree is closed here; the original remains with its fixture.
    qz_tree_close(again);
    std::remove((base + ".qzt").c_str());
}
