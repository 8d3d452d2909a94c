"""Option lists shared by several fields.

Each list is a sequence of (value, label) pairs; the values are stable
identifiers stored in reports, the labels are what the physician reads.
"""


def status_m(extra=()):
    """Normal / altered for a masculine noun (fígado, baço, útero...)."""
    return [("normal", "Normal"), ("altered", "Alterado"), *extra, ("not_evaluated", "Não avaliado")]


def status_f(extra=()):
    """Normal / altered for a feminine noun (vesícula, bexiga, mama...)."""
    return [("normal", "Normal"), ("altered", "Alterada"), *extra, ("not_evaluated", "Não avaliada")]


NOT_VISUALIZED_M = ("not_visualized", "Não visualizado")
NOT_VISUALIZED_F = ("not_visualized", "Não visualizada")

PRESENT_ABSENT_M = [("present", "Presentes"), ("absent", "Ausentes")]

MORPHOLOGY_STATUS = [
    ("normal", "Sem alterações"),
    ("altered", "Com alterações"),
    ("not_visualized", "Visualização inadequada"),
]

# Why a fetal biometric measurement is missing.
BIOMETRY_REASONS = [
    ("fetal_position", "Posição fetal desfavorável"),
    ("maternal_habitus", "Biotipo materno ou janela acústica desfavorável"),
    ("anatomical_alteration", "Alteração anatômica impede a medida padronizada"),
    ("other", "Outro motivo"),
]

CRL_REASONS = [
    ("embryo_not_visualized", "Embrião não visualizado"),
    ("crl_above_range", "CCN acima da faixa de datação (idade gestacional avançada)"),
    ("fetal_position", "Posição fetal desfavorável"),
    ("maternal_habitus", "Biotipo materno ou janela acústica desfavorável"),
    ("other", "Outro motivo"),
]

NT_REASONS = [
    ("fetal_position", "Posição fetal desfavorável (flexão ou hiperextensão)"),
    ("outside_window", "Fora da janela de 11 a 13+6 semanas"),
    ("amnion_not_distinguished", "Âmnio não distinguível da pele fetal"),
    ("maternal_habitus", "Biotipo materno ou janela acústica desfavorável"),
    ("cystic_hygroma", "Higroma cístico impede a medida padronizada"),
    ("other", "Outro motivo"),
]

FHR_REASONS = [
    ("no_cardiac_activity", "Atividade cardíaca ausente"),
    ("embryo_not_visualized", "Embrião não visualizado"),
    ("fetal_movement", "Movimentação fetal excessiva"),
    ("technical_limitation", "Limitação técnica do exame"),
    ("other", "Outro motivo"),
]

UMBILICAL_REASONS = [
    ("fetal_movement", "Movimentação fetal ou respiratória excessiva"),
    ("insonation_angle", "Ângulo de insonação inadequado"),
    ("free_loop_not_found", "Alça livre de cordão não identificada"),
    ("maternal_habitus", "Biotipo materno ou janela acústica desfavorável"),
    ("other", "Outro motivo"),
]

ATRIAL_RATE_REASONS = [
    ("atrial_wall_not_aligned", "Parede atrial sem alinhamento para modo M"),
    ("doppler_window", "Janela inadequada para Doppler simultâneo"),
    ("fetal_movement", "Movimentação fetal excessiva"),
    ("other", "Outro motivo"),
]

# Fetal echocardiography: every segment is normal, altered or not assessed.
ECHO_STATUS = [
    ("normal", "Normal"),
    ("altered", "Alterado"),
    ("not_evaluated", "Não avaliado"),
]

ECHO_STATUS_F = [
    ("normal", "Normal"),
    ("altered", "Alterada"),
    ("not_evaluated", "Não avaliada"),
]

ECHO_FLOW = [
    ("normal", "Fluxo normal"),
    ("altered", "Fluxo alterado"),
    ("not_evaluated", "Não avaliado"),
]

ECHO_PW = [
    ("normal", "Padrão normal"),
    ("altered", "Padrão alterado"),
    ("not_evaluated", "Não avaliado"),
]

WALL_SITE = [
    ("normal", "Sem hérnias ou alterações"),
    ("hernia", "Hérnia"),
    ("diastasis", "Diástase"),
    ("mass", "Lesão ou massa"),
    ("not_evaluated", "Não avaliado"),
]

MANEUVER = [
    ("performed", "Realizada"),
    ("not_performed", "Não realizada"),
    ("not_possible", "Não foi possível realizar"),
]

FREE_FLUID = [
    ("absent", "Ausente"),
    ("small", "Pequena quantidade"),
    ("moderate", "Moderada quantidade"),
    ("large", "Grande quantidade"),
]

NOTCH = [("absent", "Ausente"), ("present", "Presente"), ("not_evaluated", "Não avaliada")]
