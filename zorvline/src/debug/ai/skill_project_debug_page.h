#pragma once
// In screenshot mode only: "/debug/ai-team-tab/<scene>" shows the AI team page's skills
// and projects tabs and their phone pages over a fixture of the current space's agent
// database (30 global skills of both kinds with long CJK names, 20 projects with long
// work paths), added once per run. Scenes: "skills" and "projects" (the page opened on
// "/ai/employee" with the tab, a skill or project selected), "phone-skills"
// ("/mobile/ai/skill/list"), "phone-skill-edit" ("/mobile/ai/skill/edit" of a skill)
// and "phone-projects" ("/mobile/ai/project-config" with a current project);
// "-dark" or "-light" after the scene sets the brightness.
namespace zorv {

struct SkillProjectDebugPage {
    static void registerRoutes();
};

} // namespace zorv
