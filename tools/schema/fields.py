"""Every field that a report can hold, in document order.

`field()` writes the record with all its members in their fixed order; the
tables below only state what differs from the plain defaults.
"""

from conditions import above, absent, any_in, any_of, eq, outside
from options import (
    ATRIAL_RATE_REASONS, BIOMETRY_REASONS, CRL_REASONS, ECHO_FLOW, ECHO_PW, ECHO_STATUS,
    ECHO_STATUS_F, FHR_REASONS, FREE_FLUID, MANEUVER, MORPHOLOGY_STATUS, NOTCH,
    NOT_VISUALIZED_F, NOT_VISUALIZED_M, NT_REASONS, UMBILICAL_REASONS, WALL_SITE, status_f,
    status_m,
)

FIELDS = []


def field(key, label, input, *, compact=None, unit=None, options=None, manual=False, help=None,
          frac=None, display_unit=None, scale=None, bool_labels=None, bounds=None,
          reason_for=None, when=None):
    if input == "decimal" and frac is None:
        frac = (2, 2)
    record = {"key": key}
    # A label of up to 20 characters fits the field's header as it is.
    if compact is not None and compact != label and len(label) > 20:
        record["compact_label"] = compact
    record.update({
        "label": label,
        "unit": unit,
        "input": input,
        "options": [{"value": v, "label": l} for v, l in (options or [])],
        "capture_policy": "manual_only" if manual else "ocr_allowed",
        "help": help,
        "max_fraction_digits": frac[0] if frac else None,
        "display_fraction_digits": frac[1] if frac else None,
        "display_unit": display_unit,
        "display_scale": scale,
        "boolean_true_label": bool_labels[0] if bool_labels else None,
        "boolean_false_label": bool_labels[1] if bool_labels else None,
        "integer_bounds": list(bounds) if bounds else None,
        "reason_for": reason_for,
    })
    if when is not None:
        record["visible_when"] = when
    FIELDS.append(record)


def mm(key, label, compact=None, help=None, manual=False, when=None):
    field(key, label, "decimal", compact=compact, unit="mm", help=help, manual=manual, when=when)


def index(key, label, compact=None, help=None, manual=False):
    field(key, label, "decimal", compact=compact, help=help, manual=manual)


def reason(key, label, measured, options, help=None):
    field(key, label, "options", options=options, reason_for=measured, help=help,
          when=[absent(measured)])


def described_when(key, label, status_key, value="altered", compact=None, help=None, manual=False):
    field(key, label, "long_text", compact=compact, help=help, manual=manual,
          when=[eq(status_key, value)])


# --- Dating -------------------------------------------------------------------

field("exam_date_iso_extracted", "Data do exame", "date", compact="Data",
      help="Data em que o exame foi realizado; não pode ser posterior a hoje.")
field("dating_source", "Origem da datação", "options", compact="Datação", manual=True, options=[
    ("informed", "Idade gestacional informada"),
    ("lmp", "Data da última menstruação (DUM)"),
    ("previous_ultrasound", "Ultrassonografia anterior"),
    ("current_exam", "Biometria deste exame"),
], help="Escolha o que fundamenta a idade gestacional do laudo. Com ultrassonografia anterior, "
        "informe a data e a idade gestacional daquele exame.")
field("dating_ultrasound_date_iso", "Data da ultrassonografia de datação", "date",
      compact="Data da USG de datação", manual=True,
      when=[eq("dating_source", "previous_ultrasound")])
field("dating_ultrasound_ga_weeks", "Idade gestacional na ultrassonografia de datação — semanas",
      "integer", compact="IG na USG de datação (sem.)", unit="sem", bounds=(4, 45),
      when=[eq("dating_source", "previous_ultrasound")])
field("dating_ultrasound_ga_days", "Idade gestacional na ultrassonografia de datação — dias",
      "integer", compact="IG na USG de datação (dias)", unit="d", bounds=(0, 6),
      when=[eq("dating_source", "previous_ultrasound")])
field("lmp_iso_extracted", "Data da última menstruação (DUM)", "date", compact="DUM",
      help="Primeiro dia da última menstruação, quando conhecido.")
field("ga_weeks_extracted", "Idade gestacional — semanas", "integer", compact="IG (semanas)",
      unit="sem", bounds=(4, 45),
      when=[any_of(absent("dating_source"), eq("dating_source", "informed"))])
field("ga_days_extracted", "Idade gestacional — dias", "integer", compact="IG (dias)",
      unit="d", bounds=(0, 6),
      help="Semanas completas mais dias (0 a 6), como no cartão da gestante ou no equipamento.",
      when=[any_of(absent("dating_source"), eq("dating_source", "informed"))])
field("numero_fetos", "Número de fetos", "integer", compact="Fetos",
      help="Em gestação múltipla, descreva cada feto em laudo próprio ou nas observações.")

# --- Fetal biometry --------------------------------------------------------------

field("bpd", "Diâmetro biparietal (DBP)", "decimal", compact="DBP", unit="mm",
      help="Medido no plano transtalâmico, da tábua externa proximal à tábua interna distal.")
reason("bpd_unavailable_reason", "Motivo para diâmetro biparietal não obtido", "bpd", BIOMETRY_REASONS)
field("hc", "Circunferência cefálica (CC)", "decimal", compact="CC", unit="mm",
      help="Medida por elipse no plano transtalâmico, pela borda externa da calota.")
reason("hc_unavailable_reason", "Motivo para circunferência cefálica não obtida", "hc", BIOMETRY_REASONS)
field("ac", "Circunferência abdominal (CA)", "decimal", compact="CA", unit="mm",
      help="Plano transverso com estômago e porção intra-hepática da veia umbilical; elipse pela pele.")
reason("ac_unavailable_reason", "Motivo para circunferência abdominal não obtida", "ac", BIOMETRY_REASONS)
field("fl", "Comprimento do fêmur (CF)", "decimal", compact="CF", unit="mm",
      help="Diáfise ossificada, de extremidade a extremidade, sem incluir epífises.")
reason("fl_unavailable_reason", "Motivo para comprimento do fêmur não obtido", "fl", BIOMETRY_REASONS)

# --- First trimester -------------------------------------------------------------

field("gestacao_localizacao", "Localização da gestação", "options", compact="Localização", options=[
    ("intrauterine", "Tópica (intrauterina)"),
    ("ectopic", "Ectópica"),
    ("cesarean_scar", "Em cicatriz de cesárea"),
    ("undetermined", "Localização indeterminada"),
])
field("gs_mean_mm", "Diâmetro médio do saco gestacional", "decimal", compact="DMSG", unit="mm",
      help="Média dos três diâmetros internos do saco gestacional.")
field("saco_gestacional_status", "Saco gestacional", "options", compact="Saco gestacional", options=[
    ("normal", "Regular, de implantação tópica"),
    ("irregular", "Contornos irregulares"),
    ("low_implantation", "Implantação baixa"),
    ("subchorionic_hematoma", "Com hematoma subcoriônico"),
    ("empty", "Sem embrião visível"),
    ("not_visualized", "Não visualizado"),
])
field("ys_mm", "Diâmetro da vesícula vitelina", "decimal", compact="Vesícula vitelina", unit="mm")
field("vesicula_vitelina_status", "Vesícula vitelina", "options", compact="Aspecto da vesícula", options=[
    ("normal", "Presente, de aspecto habitual"),
    ("enlarged", "Aumentada"),
    ("irregular", "Irregular ou ecogênica"),
    ("not_visualized", "Não visualizada"),
])
field("crl", "Comprimento cabeça-nádega (CCN)", "decimal", compact="CCN", unit="mm",
      help="Maior comprimento do embrião ou feto em corte sagital médio, em posição neutra.")
field("ccn_status", "Embrião", "options", compact="Embrião", options=[
    ("measured", "Embrião visível e medido"),
    ("not_visualized", "Embrião não visualizado"),
    ("not_applicable", "Fora da faixa de medida do CCN"),
])
field("corionicidade", "Corionicidade", "text", compact="Corionicidade",
      help="Em gestação múltipla: monocoriônica ou dicoriônica, com o sinal que a define (lambda ou T).",
      when=[above("numero_fetos", 1)])
field("amnionicidade", "Amnionicidade", "text", compact="Amnionicidade",
      when=[above("numero_fetos", 1)])
field("utero_anexos", "Útero e anexos", "long_text", compact="Útero e anexos",
      help="Miomas, malformações uterinas, cistos ou massas anexiais e líquido livre, quando presentes.")

# --- First-trimester screening ----------------------------------------------------

field("tn_mm", "Translucência nucal (TN)", "decimal", compact="TN", unit="mm",
      help="Medida com CCN entre 45 e 84 mm, corte sagital médio, cabeça em posição neutra, "
           "cursores na borda interna das linhas.")
field("osso_nasal_presente", "Presença do osso nasal", "boolean", compact="Osso nasal",
      bool_labels=("Presente", "Ausente"))
field("osso_nasal_mm", "Comprimento do osso nasal", "decimal", compact="Comprimento do osso nasal",
      unit="mm")
reason("crl_unavailable_reason", "Motivo para comprimento cabeça-nádega não obtido", "crl", CRL_REASONS)
reason("tn_unavailable_reason", "Motivo para translucência nucal não obtida", "tn_mm", NT_REASONS)

# --- Vitality ----------------------------------------------------------------------

field("bcf", "Frequência cardíaca fetal (BCF)", "decimal", compact="BCF", unit="bpm", frac=(0, 0),
      help="Medida em modo M ou Doppler pulsado, fora de movimentos fetais.")
field("atividade_cardiaca_status", "Atividade cardíaca", "options", compact="Atividade cardíaca",
      options=[
          ("present_rhythmic", "Presente e rítmica"),
          ("present_arrhythmic", "Presente e arrítmica"),
          ("absent", "Ausente"),
      ], when=[any_of(absent("bcf"), outside("bcf", 110, 180))])
reason("bcf_unavailable_reason", "Motivo para frequência cardíaca fetal não obtida", "bcf", FHR_REASONS)
field("movimentos_fetais", "Movimentos fetais", "options", compact="Movimentos", options=[
    ("present", "Presentes"), ("reduced", "Reduzidos"), ("absent", "Ausentes durante o exame"),
])
field("movimentos_respiratorios", "Movimentos respiratórios", "options",
      compact="Mov. respiratórios", options=[
          ("present", "Presentes"), ("absent", "Ausentes durante o exame"),
      ])
field("tonus_fetal", "Tônus fetal", "options", compact="Tônus", options=[
    ("normal", "Normal (flexão e extensão ativas)"), ("reduced", "Reduzido"), ("absent", "Ausente"),
])

# --- Fetal lie and presentation ----------------------------------------------------

field("situacao", "Situação fetal", "options", compact="Situação",
      help="Relação entre o maior eixo fetal e o eixo longitudinal do útero.", options=[
    ("longitudinal", "Longitudinal"), ("transverse", "Transversa"), ("oblique", "Oblíqua"),
])
field("apresentacao", "Apresentação fetal", "options", compact="Apresentação",
      help="Polo fetal que se relaciona com o estreito superior da pelve materna.", options=[
    ("cephalic", "Cefálica"), ("breech", "Pélvica"), ("shoulder", "Córmica"),
    ("variable", "Variável"),
])
field("dorso", "Dorso fetal", "text", compact="Dorso",
      help="Posição do dorso em relação à mãe: anterior, posterior, à direita ou à esquerda.")

# --- Placenta ------------------------------------------------------------------------

field("placenta_posicao", "Localização placentária", "text", compact="Localização",
      help="Parede de inserção (anterior, posterior, fúndica, lateral) e lado, se houver.")
field("placenta_status", "Aspecto da placenta", "options", compact="Aspecto", options=[
    ("normal", "Sem alterações"), ("altered", "Com alterações"),
])
field("placenta_relacao_oi", "Relação com o orifício interno do colo", "options",
      compact="Relação com o OI", options=[
          ("distant", "Distante do orifício interno (≥ 20 mm)"),
          ("low_lying", "Inserção baixa (< 20 mm do orifício interno)"),
          ("previa", "Prévia (recobre o orifício interno)"),
          ("not_evaluated", "Não avaliada"),
      ], help="Avalie preferencialmente por via transvaginal quando a borda estiver próxima do colo.")
field("placenta_grannum", "Grau de Grannum", "integer", compact="Grannum", bounds=(0, 3),
      manual=True, help="Maturação ecográfica de 0 a III pela classificação de Grannum.")
field("placenta_distancia_oi_mm", "Distância da borda placentária ao orifício interno", "decimal",
      compact="Borda ao OI", unit="mm",
      when=[any_in(["placenta_relacao_oi"], ["low_lying", "previa"])])
field("placenta_espessura_mm", "Espessura placentária", "decimal", compact="Espessura", unit="mm")
field("placenta_textura", "Textura placentária", "long_text", compact="Textura",
      help="Ecotextura, lagos venosos, calcificações ou áreas heterogêneas.")
field("placenta", "Descrição da placenta", "long_text", compact="Placenta")

# --- Amniotic fluid --------------------------------------------------------------------

field("mbv_mm", "Maior bolsão vertical", "decimal", compact="MBV", unit="mm", frac=(1, 2),
      display_unit="cm", scale=10,
      help="Maior bolsão livre de cordão e partes fetais, medido na vertical; informe em centímetros.")
field("ila", "Índice de líquido amniótico (ILA)", "decimal", compact="ILA", unit="mm", frac=(1, 2),
      display_unit="cm", scale=10,
      help="Soma dos maiores bolsões verticais dos quatro quadrantes; informe em centímetros.")
field("liquido_amniotico_status", "Volume de líquido amniótico", "options", compact="Líquido amniótico",
      help="Impressão final do volume; a classificação numérica segue o método de referência escolhido.",
      options=[
          ("normal", "Normal"), ("reduced", "Reduzido (oligodrâmnio)"),
          ("increased", "Aumentado (polidrâmnio)"), ("anhydramnios", "Ausente (anidrâmnio)"),
      ])

# --- Umbilical cord -----------------------------------------------------------------------

field("cordao_vasos", "Número de vasos", "integer", compact="Vasos do cordão", manual=True,
      help="Três vasos: duas artérias e uma veia; confirme as artérias ao lado da bexiga com Doppler colorido.")
field("cordao_status", "Aspecto do cordão umbilical", "options", compact="Cordão",
      help="Circulares, cistos, nós ou outras alterações identificadas no trajeto do cordão.", options=[
    ("normal", "Sem alterações"), ("nuchal", "Circular cervical"), ("cyst", "Cisto ou massa"),
    ("altered", "Outra alteração"),
])
field("cordao_insercao", "Inserção placentária do cordão", "text", compact="Inserção do cordão",
      help="Central, excêntrica, marginal ou velamentosa.")
field("sexo_fetal", "Sexo fetal aparente", "text", compact="Sexo fetal",
      help="Registre somente quando solicitado e com genitália bem caracterizada.")

# --- Morphometry ------------------------------------------------------------------------------

mm("cerebelo_tcd_mm", "Diâmetro transverso do cerebelo", "DTC",
   help="Plano transcerebelar, entre as bordas externas dos hemisférios cerebelares.")
mm("cisterna_magna_mm", "Profundidade da cisterna magna", "Cisterna magna")
mm("atrio_ventricular_mm", "Átrio do ventrículo lateral", "Átrio ventricular",
   help="Plano transventricular, no nível do glomo do plexo coroide, bordas internas.")
mm("umero_mm", "Comprimento do úmero", "Úmero")
mm("tibia_mm", "Comprimento da tíbia", "Tíbia")
mm("radio_mm", "Comprimento do rádio", "Rádio")
mm("ulna_mm", "Comprimento da ulna", "Ulna")
mm("fibula_mm", "Comprimento da fíbula", "Fíbula")
mm("prega_nucal_mm", "Prega nucal", "Prega nucal",
   help="Plano transcerebelar, do osso occipital à borda externa da pele.")
mm("pelve_renal_d_mm", "Diâmetro anteroposterior da pelve renal direita", "Pelve renal D")
mm("pelve_renal_e_mm", "Diâmetro anteroposterior da pelve renal esquerda", "Pelve renal E")
mm("bladder_longitudinal_diameter_mm", "Diâmetro longitudinal da bexiga fetal", "Bexiga fetal",
   help="Corte sagital médio; no primeiro trimestre, acima de 7 mm sugere megabexiga.")
mm("cervix_length_mm", "Comprimento do colo uterino", "Colo uterino",
   help="Medida transvaginal, bexiga vazia, do orifício interno ao externo.")

# --- Morphology ---------------------------------------------------------------------------------

field("morfologia_snc", "Sistema nervoso central — descrição", "long_text", compact="Descrição do SNC",
      when=[eq("morfologia_snc_status", "altered")])
field("morfologia_snc_status", "Sistema nervoso central", "options", compact="SNC",
      options=MORPHOLOGY_STATUS, manual=True)
field("morfologia_face", "Face — descrição", "long_text", compact="Face",
      when=[eq("morfologia_face_status", "altered")])
field("morfologia_face_status", "Face", "options", options=MORPHOLOGY_STATUS, manual=True)
field("morfologia_coracao", "Coração — descrição", "long_text", compact="Coração",
      when=[eq("morfologia_coracao_status", "altered")])
field("morfologia_coracao_status", "Coração", "options", options=MORPHOLOGY_STATUS, manual=True)
field("morfologia_abdome", "Abdome — descrição", "long_text", compact="Abdome",
      when=[eq("morfologia_abdome_status", "altered")])
field("morfologia_abdome_status", "Abdome", "options", options=MORPHOLOGY_STATUS, manual=True,
      help="Estômago, parede abdominal, inserção do cordão e intestinos.")
field("morfologia_trato_urinario", "Trato urinário — descrição", "long_text",
      compact="Descrição do trato urinário", when=[eq("morfologia_trato_urinario_status", "altered")])
field("morfologia_trato_urinario_status", "Trato urinário", "options", options=MORPHOLOGY_STATUS,
      manual=True, help="Rins, pelves renais e bexiga.")
field("morfologia_extremidades", "Extremidades — descrição", "long_text", compact="Descrição das extremidades",
      when=[eq("morfologia_extremidades_status", "altered")])
field("morfologia_extremidades_status", "Extremidades", "options", options=MORPHOLOGY_STATUS,
      manual=True, help="Ossos longos, mãos e pés, com seus segmentos e posição.")
field("morfologia_completude", "Completude da avaliação morfológica", "options",
      compact="Completude", manual=True, options=[
          ("complete", "Avaliação completa"),
          ("incomplete", "Avaliação incompleta"),
      ], help="Marque incompleta quando alguma estrutura não pôde ser avaliada e liste-a a seguir.")
field("estruturas_nao_visualizadas", "Estruturas não visualizadas", "long_text",
      compact="Não visualizadas",
      help="Estruturas não avaliadas e o motivo; sugira reavaliação quando pertinente.",
      when=[eq("morfologia_completude", "incomplete")])
field("morfologia_torax_status", "Tórax", "options", options=MORPHOLOGY_STATUS, manual=True,
      help="Pulmões, diafragma e posição do coração.")
field("morfologia_torax", "Tórax — descrição", "long_text", compact="Tórax",
      when=[eq("morfologia_torax_status", "altered")])
field("morfologia_coracao_4_camaras", "Corte de quatro câmaras", "options",
      compact="Quatro câmaras", manual=True, options=[
          ("normal", "Normal"), ("altered", "Alterado"), ("not_visualized", "Não obtido"),
      ])
field("morfologia_coracao_vias_saida", "Vias de saída ventriculares", "options",
      compact="Vias de saída", manual=True, options=[
          ("normal", "Normais, com cruzamento"), ("altered", "Alteradas"),
          ("not_visualized", "Não obtidas"),
      ])
field("morfologia_coracao_3vt", "Corte de três vasos e traqueia", "options", compact="3VT",
      manual=True, options=[
          ("normal", "Normal"), ("altered", "Alterado"), ("not_visualized", "Não obtido"),
      ])
field("morfologia_coluna", "Coluna — descrição", "long_text", compact="Coluna",
      when=[eq("morfologia_coluna_status", "altered")])
field("morfologia_coluna_status", "Coluna", "options", options=MORPHOLOGY_STATUS, manual=True)
field("morfologia_genitalia", "Genitália — descrição", "long_text", compact="Descrição da genitália",
      when=[eq("morfologia_genitalia_status", "altered")])
field("morfologia_genitalia_status", "Genitália", "options", options=MORPHOLOGY_STATUS, manual=True)

# --- Doppler ----------------------------------------------------------------------------------------

index("ip_uterina_d", "IP da artéria uterina direita", "IP uterina D",
      help="Amostra logo após o cruzamento aparente com a artéria ilíaca externa.")
index("ip_uterina_e", "IP da artéria uterina esquerda", "IP uterina E",
      help="Amostra logo após o cruzamento aparente com a artéria ilíaca externa.")
index("ir_uterina_d", "IR da artéria uterina direita", "IR uterina D")
index("ir_uterina_e", "IR da artéria uterina esquerda", "IR uterina E")
field("uterina_notch_d", "Incisura protodiastólica na artéria uterina direita", "options",
      compact="Incisura D", options=NOTCH)
field("uterina_notch_e", "Incisura protodiastólica na artéria uterina esquerda", "options",
      compact="Incisura E", options=NOTCH)
index("ip_ducto_venoso", "IP do ducto venoso (IPV)", "IP DV",
      help="Índice de pulsatilidade para veias, com amostra no istmo do ducto.")
field("ducto_onda_a", "Onda a do ducto venoso", "options", compact="Onda a",
      help="Sentido do fluxo durante a contração atrial.", options=[
    ("positive", "Positiva"), ("absent", "Ausente"), ("reversed", "Reversa"),
])
index("ip_umbilical", "IP da artéria umbilical", "IP umbilical",
      help="Média de ao menos três ondas uniformes, na ausência de movimentos respiratórios fetais.")
field("umbilical_sampling_site", "Local de amostragem da artéria umbilical", "options",
      compact="Local da amostra", options=[
          ("free_loop", "Alça livre"),
          ("placental_end", "Próximo à inserção placentária"),
          ("fetal_end", "Próximo à inserção abdominal fetal"),
      ], help="O local define a curva de referência do IP umbilical.")
index("ir_umbilical", "IR da artéria umbilical", "IR umbilical")
field("umbilical_fluxo", "Fluxo diastólico na artéria umbilical", "options",
      compact="Diástole umbilical", options=[
          ("positive", "Positivo"),
          ("absent", "Ausente (diástole zero)"),
          ("reversed", "Reverso"),
      ])
index("ip_acm", "IP da artéria cerebral média", "IP ACM",
      help="Amostra no terço proximal, junto ao polígono de Willis, sem compressão do polo cefálico.")
index("ir_acm", "IR da artéria cerebral média", "IR ACM")
field("acm_psv", "Pico de velocidade sistólica da artéria cerebral média", "decimal",
      compact="PVS ACM", unit="cm/s", frac=(1, 1),
      help="Amostra no terço proximal, com ângulo de insonação próximo de zero.")
field("ip_umbilical_unavailable_reason", "Motivo para índice de pulsatilidade da artéria umbilical não obtido",
      "options", options=UMBILICAL_REASONS, reason_for="ip_umbilical", when=[absent("ip_umbilical")])
field("doppler_indicacao", "Indicação do Doppler", "long_text", compact="Indicação",
      help="Motivo clínico do estudo hemodinâmico, como restrição de crescimento ou síndrome hipertensiva.")
field("exame_obstetrico_referencia", "Exame obstétrico de referência", "long_text",
      compact="Exame de referência",
      help="Data e achados principais do último exame obstétrico completo.")
field("exame_obstetrico_referencia_status", "Situação do exame obstétrico de referência", "options",
      compact="Situação da referência", manual=True, options=[
          ("available", "Disponível e recente"),
          ("outdated", "Disponível, mas desatualizado"),
          ("unavailable", "Não disponível"),
      ])
field("limitacoes_exame", "Limitações do exame", "long_text", compact="Limitações", manual=True)
field("observacoes", "Observações", "long_text", manual=True)

# --- Upper abdomen -------------------------------------------------------------------------------------

field("abdome_figado_status", "Fígado", "options", options=status_m([("steatosis", "Esteatose")]))
field("abdome_figado_achados", "Fígado — achados", "long_text", compact="Achados hepáticos",
      when=[eq("abdome_figado_status", "altered")])
mm("veia_porta_mm", "Calibre da veia porta", "Veia porta")
mm("hepatometria_d_mm", "Hepatometria do lobo direito", "Lobo hepático direito",
   help="Medida longitudinal na linha hemiclavicular.")
mm("hepatometria_e_mm", "Hepatometria do lobo esquerdo", "Lobo hepático esquerdo")
field("abdome_vesicula_vias_status", "Vesícula e vias biliares", "options",
      compact="Vesícula e vias biliares", options=status_f([
          ("lithiasis", "Colelitíase"), ("cholecystectomy", "Ausente (colecistectomia)"),
      ]))
field("abdome_vesicula_vias_achados", "Vesícula e vias biliares — achados", "long_text",
      compact="Achados biliares", when=[any_in(["abdome_vesicula_vias_status"], ["altered", "lithiasis"])])
mm("coledoco_mm", "Calibre do colédoco", "Colédoco",
   help="Calibre interno no hilo hepático, junto à artéria hepática.")
field("abdome_pancreas_status", "Pâncreas", "options",
      options=status_m([("partially_visualized", "Parcialmente visualizado")]))
field("abdome_pancreas_achados", "Pâncreas — achados", "long_text", compact="Achados pancreáticos")
field("abdome_baco_status", "Baço", "options", options=status_m([("splenomegaly", "Esplenomegalia")]))
field("abdome_baco_achados", "Baço — achados", "long_text", compact="Achados esplênicos")
mm("baco_maior_eixo_mm", "Baço — maior eixo", "Baço (maior eixo)",
   help="Medida longitudinal passando pelo hilo esplênico.")
mm("baco_menor_eixo_mm", "Baço — menor eixo", "Baço (menor eixo)")

# --- Urinary tract -----------------------------------------------------------------------------------------

field("rim_d_status", "Rim direito", "options", options=status_m([NOT_VISUALIZED_M]))
mm("rim_d_comprimento_mm", "Rim direito — comprimento", "Comprimento RD")
mm("rim_d_parenquima_mm", "Rim direito — espessura do parênquima", "Parênquima RD",
   help="Do contorno capsular ao seio renal, no terço médio.")
field("rim_d_achados", "Rim direito — achados", "long_text", compact="Achados RD",
      when=[eq("rim_d_status", "altered")])
field("sistema_coletor_d_status", "Sistema coletor direito", "options", compact="Coletor direito",
      options=[
          ("normal", "Sem dilatação"), ("mild", "Dilatação leve"), ("moderate", "Dilatação moderada"),
          ("severe", "Dilatação acentuada"), ("lithiasis", "Com cálculo"),
      ])
field("rim_e_status", "Rim esquerdo", "options", options=status_m([NOT_VISUALIZED_M]))
mm("rim_e_comprimento_mm", "Rim esquerdo — comprimento", "Comprimento RE")
mm("rim_e_parenquima_mm", "Rim esquerdo — espessura do parênquima", "Parênquima RE",
   help="Do contorno capsular ao seio renal, no terço médio.")
field("rim_e_achados", "Rim esquerdo — achados", "long_text", compact="Achados RE",
      when=[eq("rim_e_status", "altered")])
field("sistema_coletor_e_status", "Sistema coletor esquerdo", "options", compact="Coletor esquerdo",
      options=[
          ("normal", "Sem dilatação"), ("mild", "Dilatação leve"), ("moderate", "Dilatação moderada"),
          ("severe", "Dilatação acentuada"), ("lithiasis", "Com cálculo"),
      ])
field("bexiga_status", "Bexiga", "options",
      options=status_f([("empty", "Vazia, sem condições de avaliação")]))
field("bexiga_achados", "Bexiga — achados", "long_text", compact="Achados vesicais")
field("bexiga_volume_inicial_ml", "Volume vesical pré-miccional", "decimal",
      compact="Volume pré-miccional", unit="mL", frac=(1, 1))
field("residuo_pos_miccional_ml", "Resíduo pós-miccional", "decimal", compact="Resíduo",
      unit="mL", frac=(1, 1),
      help="Volume medido logo após a micção completa.")
field("vci_status", "Aorta e veia cava inferior", "options", compact="Aorta e VCI",
      help="Calibre e trajeto da aorta abdominal e da veia cava inferior nos segmentos visíveis.",
      options=[("normal", "Calibres normais"), ("altered", "Alteradas"),
               ("not_evaluated", "Não avaliadas")])
field("vci_achados", "Aorta e veia cava inferior — achados", "long_text", compact="Achados vasculares")
field("liquido_livre_status", "Líquido livre na cavidade", "options", compact="Líquido livre",
      options=FREE_FLUID)
field("abdome_achados_adicionais", "Achados abdominais adicionais", "long_text",
      help="Alças intestinais, apêndice, linfonodos ou outros achados fora dos órgãos descritos.")

# --- Thyroid --------------------------------------------------------------------------------------------------

mm("tireoide_lobo_d_longitudinal_mm", "Lobo direito — diâmetro longitudinal", "LD longitudinal")
mm("tireoide_lobo_d_transversal_mm", "Lobo direito — diâmetro transverso", "LD transverso")
mm("tireoide_lobo_d_ap_mm", "Lobo direito — diâmetro anteroposterior", "LD anteroposterior")
mm("tireoide_lobo_e_longitudinal_mm", "Lobo esquerdo — diâmetro longitudinal", "LE longitudinal")
mm("tireoide_lobo_e_transversal_mm", "Lobo esquerdo — diâmetro transverso", "LE transverso")
mm("tireoide_lobo_e_ap_mm", "Lobo esquerdo — diâmetro anteroposterior", "LE anteroposterior")
mm("tireoide_istmo_ap_mm", "Istmo — espessura anteroposterior", "Istmo")
field("tireoide_parenquima_status", "Parênquima tireoidiano", "options", compact="Parênquima",
      options=[
          ("normal", "Homogêneo"), ("altered", "Heterogêneo"),
          ("thyroiditis", "Aspecto de tireoidopatia difusa"), ("not_evaluated", "Não avaliado"),
      ])
field("tireoide_parenquima_achados", "Parênquima tireoidiano — achados", "long_text",
      compact="Achados do parênquima",
      when=[any_in(["tireoide_parenquima_status"], ["altered", "thyroiditis"])])
field("tireoide_nodulos_status", "Nódulos tireoidianos", "options", compact="Nódulos",
      options=[("absent", "Ausentes"), ("present", "Presentes")])
field("tireoide_nodulos_achados", "Nódulos — descrição", "long_text", compact="Descrição dos nódulos",
      help="Para cada nódulo: lobo, dimensões, composição, ecogenicidade, forma, margens, focos "
           "ecogênicos e a categoria TI-RADS.",
      when=[eq("tireoide_nodulos_status", "present")])
field("tireoide_linfonodos_achados", "Linfonodos cervicais", "long_text", compact="Linfonodos",
      help="Níveis cervicais avaliados e linfonodos com características suspeitas.")
field("tireoide_leito_cirurgico_achados", "Leito cirúrgico", "long_text", compact="Leito cirúrgico",
      help="Após tireoidectomia: tecido residual, nódulos ou recidiva no leito.")
field("tireoide_vascularizacao_status", "Vascularização do parênquima", "options",
      compact="Vascularização", options=[
          ("normal", "Normal"), ("increased", "Aumentada"),
          ("markedly_increased", "Acentuadamente aumentada (inferno tireoidiano)"),
          ("reduced", "Reduzida"),
      ])
field("tireoide_psv_d_cm_s", "Velocidade sistólica de pico da artéria tireoidiana inferior direita",
      "decimal", compact="VPS tireoidiana D", unit="cm/s", frac=(1, 1))
field("tireoide_psv_e_cm_s", "Velocidade sistólica de pico da artéria tireoidiana inferior esquerda",
      "decimal", compact="VPS tireoidiana E", unit="cm/s", frac=(1, 1))
field("tireoide_doppler_achados", "Doppler da tireoide — achados", "long_text",
      compact="Achados do Doppler")
field("tireoide_doppler_nodular_achados", "Vascularização nodular", "long_text",
      compact="Vascularização dos nódulos",
      help="Padrão de vascularização de cada nódulo (ausente, periférica, central ou mista).",
      when=[eq("tireoide_nodulos_status", "present")])

# --- Breasts --------------------------------------------------------------------------------------------------

field("mamas_escopo", "Extensão do exame", "options", compact="Extensão", options=[
    ("bilateral", "Bilateral"), ("right", "Somente mama direita"), ("left", "Somente mama esquerda"),
])
field("mama_d_status", "Mama direita", "options",
      options=status_f([("mastectomy", "Ausente (mastectomia)")]))
field("mama_d_lesoes_status", "Lesões na mama direita", "options", compact="Lesões MD",
      options=[("absent", "Ausentes"), ("present", "Presentes")])
field("mama_d_achados", "Mama direita — achados", "long_text", compact="Achados MD",
      help="Para cada lesão: localização em horas e distância do mamilo, dimensões, forma, "
           "orientação, margens, padrão ecográfico e categoria BI-RADS.",
      when=[any_of(eq("mama_d_status", "altered"), eq("mama_d_lesoes_status", "present"))])
field("mama_e_status", "Mama esquerda", "options",
      options=status_f([("mastectomy", "Ausente (mastectomia)")]))
field("mama_e_lesoes_status", "Lesões na mama esquerda", "options", compact="Lesões ME",
      options=[("absent", "Ausentes"), ("present", "Presentes")])
field("mama_e_achados", "Mama esquerda — achados", "long_text", compact="Achados ME",
      help="Para cada lesão: localização em horas e distância do mamilo, dimensões, forma, "
           "orientação, margens, padrão ecográfico e categoria BI-RADS.",
      when=[any_of(eq("mama_e_status", "altered"), eq("mama_e_lesoes_status", "present"))])
field("mamas_axilas_status", "Regiões axilares", "options", compact="Axilas",
      options=[("normal", "Sem linfonodos atípicos"), ("altered", "Linfonodos atípicos"),
               ("not_evaluated", "Não avaliadas")])
field("mamas_axilas_achados", "Regiões axilares — achados", "long_text", compact="Achados axilares")

# --- Abdominal wall ------------------------------------------------------------------------------------------

field("parede_epigastrio_status", "Linha média epigástrica", "options", compact="Epigástrio",
      options=WALL_SITE)
field("parede_umbilical_status", "Região umbilical", "options", compact="Umbigo", options=WALL_SITE)
field("parede_semilunar_d_status", "Linha semilunar direita", "options", compact="Semilunar D",
      options=WALL_SITE)
field("parede_semilunar_e_status", "Linha semilunar esquerda", "options", compact="Semilunar E",
      options=WALL_SITE)
field("parede_inguinal_d_status", "Região inguinal direita", "options", compact="Inguinal D",
      options=WALL_SITE)
field("parede_inguinal_e_status", "Região inguinal esquerda", "options", compact="Inguinal E",
      options=WALL_SITE)
field("parede_hernia_status", "Hérnias da parede abdominal", "options", compact="Hérnias",
      options=[("absent", "Ausentes"), ("present", "Presentes")])
field("parede_valsalva_status", "Manobra de Valsalva", "options", compact="Valsalva",
      options=MANEUVER)
field("parede_ortostase_status", "Avaliação em ortostase", "options", compact="Ortostase",
      options=MANEUVER)
field("parede_hernia_achados", "Hérnias — descrição", "long_text", compact="Descrição das hérnias",
      help="Para cada hérnia: localização, colo, conteúdo, redutibilidade e comportamento às manobras.",
      when=[eq("parede_hernia_status", "present")])
field("parede_massa_achados", "Lesões ou massas da parede", "long_text", compact="Massas")
field("parede_diastase_achados", "Diástase dos retos abdominais", "long_text", compact="Diástase",
      help="Distância entre as bordas mediais dos retos, em repouso e em contração.")

# --- Female pelvis -------------------------------------------------------------------------------------------

field("tv_utero_status", "Útero", "options",
      options=status_m([("myomatous", "Miomatoso"), ("hysterectomy", "Ausente (histerectomia)")]))
field("tv_utero_posicao", "Posição uterina", "text", compact="Posição",
      help="Por exemplo: anteversoflexão, retroversoflexão ou medioversão.")
mm("tv_utero_longitudinal_mm", "Útero — diâmetro longitudinal", "Útero longitudinal")
mm("tv_utero_transversal_mm", "Útero — diâmetro transverso", "Útero transverso")
mm("tv_utero_ap_mm", "Útero — diâmetro anteroposterior", "Útero anteroposterior")
field("tv_utero_achados", "Útero — achados", "long_text", compact="Achados uterinos",
      help="Miomas com localização FIGO e dimensões, adenomiose ou malformações.")
field("tv_endometrio_status", "Endométrio", "options", options=[
    ("normal", "Aspecto habitual para a fase"), ("thickened", "Espessado"),
    ("heterogeneous", "Heterogêneo"), ("polyp", "Imagem sugestiva de pólipo"),
    ("not_evaluated", "Não avaliado"),
])
mm("tv_endometrio_espessura_mm", "Espessura endometrial", "Endométrio",
   help="Medida anteroposterior máxima no corte sagital, incluindo as duas camadas.")
field("tv_endometrio_achados", "Endométrio — achados", "long_text", compact="Achados endometriais")
field("tv_ovario_d_status", "Ovário direito", "options", options=status_m([NOT_VISUALIZED_M]))
mm("tv_ovario_d_longitudinal_mm", "Ovário direito — diâmetro longitudinal", "OD longitudinal")
mm("tv_ovario_d_transversal_mm", "Ovário direito — diâmetro transverso", "OD transverso")
mm("tv_ovario_d_ap_mm", "Ovário direito — diâmetro anteroposterior", "OD anteroposterior")
field("tv_ovario_d_achados", "Ovário direito — achados", "long_text", compact="Achados OD",
      help="Cistos ou massas com dimensões e a categoria O-RADS quando aplicável.")
field("tv_ovario_e_status", "Ovário esquerdo", "options", options=status_m([NOT_VISUALIZED_M]))
mm("tv_ovario_e_longitudinal_mm", "Ovário esquerdo — diâmetro longitudinal", "OE longitudinal")
mm("tv_ovario_e_transversal_mm", "Ovário esquerdo — diâmetro transverso", "OE transverso")
mm("tv_ovario_e_ap_mm", "Ovário esquerdo — diâmetro anteroposterior", "OE anteroposterior")
field("tv_ovario_e_achados", "Ovário esquerdo — achados", "long_text", compact="Achados OE",
      help="Cistos ou massas com dimensões e a categoria O-RADS quando aplicável.")
field("tv_anexos_status", "Regiões anexiais", "options", compact="Anexos", options=[
    ("normal", "Livres"), ("altered", "Com alterações"), ("not_evaluated", "Não avaliadas"),
])
field("tv_anexos_achados", "Regiões anexiais — achados", "long_text", compact="Achados anexiais")
field("tv_liquido_livre_status", "Líquido livre na pelve", "options", compact="Líquido livre",
      options=[
          ("absent", "Ausente"), ("physiological", "Pequena quantidade, fisiológica"),
          ("increased", "Quantidade aumentada"),
      ])
field("tv_liquido_livre_achados", "Líquido livre — descrição", "long_text")

# --- Fetal echocardiography: rhythm ---------------------------------------------------------------------------

field("eco_ritmo_regularidade_status", "Regularidade do ritmo", "options", compact="Ritmo",
      manual=True, options=[
          ("regular", "Regular"),
          ("irregular_extrasystoles", "Irregular, por extrassístoles"),
          ("tachyarrhythmia", "Taquiarritmia"),
          ("bradyarrhythmia", "Bradiarritmia"),
          ("not_evaluated", "Não avaliado"),
      ])
field("eco_ritmo_relacao_av_status", "Relação atrioventricular", "options", compact="Relação AV",
      manual=True, options=[
          ("one_to_one", "1:1"),
          ("first_degree_block", "Intervalo AV prolongado (BAV de 1º grau)"),
          ("second_degree_block", "Bloqueio AV de 2º grau"),
          ("complete_block", "Bloqueio AV total"),
          ("other", "Outra"),
          ("not_evaluated", "Não avaliada"),
      ])
field("eco_ritmo_relacao_av_other", "Relação atrioventricular — outra", "text",
      compact="Outra relação AV", manual=True, when=[eq("eco_ritmo_relacao_av_status", "other")])
field("eco_ritmo_metodo", "Método de avaliação do ritmo", "options", compact="Método", manual=True,
      options=[
          ("m_mode", "Modo M (parede atrial e ventricular)"),
          ("pw_mitral_aortic", "Doppler pulsado mitral/aórtico"),
          ("pw_svc_aorta", "Doppler pulsado veia cava superior/aorta"),
          ("pw_pulmonary_vein_artery", "Doppler pulsado veia/artéria pulmonar"),
          ("tissue_doppler", "Doppler tecidual"),
          ("other", "Outro"),
      ])
field("eco_ritmo_metodo_other", "Método de avaliação do ritmo — outro", "text",
      compact="Outro método", manual=True, when=[eq("eco_ritmo_metodo", "other")])
field("eco_ritmo_frequencia_atrial_bpm", "Frequência atrial", "decimal", compact="Frequência atrial",
      unit="bpm", frac=(0, 0), help="Frequência das contrações atriais, por modo M ou Doppler simultâneo.")
field("eco_ritmo_frequencia_atrial_unavailable_reason", "Motivo para frequência atrial não obtida",
      "options", options=ATRIAL_RATE_REASONS, reason_for="eco_ritmo_frequencia_atrial_bpm",
      when=[absent("eco_ritmo_frequencia_atrial_bpm")])
field("eco_ritmo_extrassistoles_tipo", "Origem das extrassístoles", "text",
      compact="Origem das extrassístoles",
      help="Supraventriculares (atriais) ou ventriculares.",
      when=[eq("eco_ritmo_regularidade_status", "irregular_extrasystoles")])
field("eco_ritmo_extrassistoles_conducao_status", "Condução das extrassístoles", "options",
      compact="Condução", manual=True, options=[
          ("conducted", "Conduzidas"), ("blocked", "Bloqueadas"), ("mixed", "Conduzidas e bloqueadas"),
      ], when=[eq("eco_ritmo_regularidade_status", "irregular_extrasystoles")])
field("eco_ritmo_extrassistoles_padrao", "Padrão das extrassístoles", "text", compact="Padrão",
      help="Isoladas, bigeminadas, trigeminadas ou em salvas.",
      when=[eq("eco_ritmo_regularidade_status", "irregular_extrasystoles")])
field("eco_ritmo_sustentacao_status", "Sustentação da arritmia", "options", compact="Sustentação",
      manual=True, options=[
          ("sustained", "Sustentada (mais de 50% do exame)"), ("intermittent", "Intermitente"),
      ], when=[any_in(["eco_ritmo_regularidade_status"], ["tachyarrhythmia", "bradyarrhythmia"])])
field("eco_ritmo_mecanismo", "Mecanismo provável", "options", compact="Mecanismo", manual=True,
      options=[
          ("svt_reentry", "Taquicardia supraventricular por reentrada"),
          ("atrial_flutter", "Flutter atrial"),
          ("sinus_tachycardia", "Taquicardia sinusal"),
          ("ventricular_tachycardia", "Taquicardia ventricular"),
          ("sinus_bradycardia", "Bradicardia sinusal"),
          ("blocked_bigeminy", "Extrassístoles atriais bigeminadas bloqueadas"),
          ("av_block", "Bloqueio atrioventricular"),
          ("other", "Outro"),
      ], when=[any_in(["eco_ritmo_regularidade_status"], ["tachyarrhythmia", "bradyarrhythmia"])])
field("eco_ritmo_mecanismo_other", "Mecanismo provável — outro", "text", compact="Outro mecanismo",
      manual=True, when=[eq("eco_ritmo_mecanismo", "other")])
field("eco_ritmo_observacoes", "Observações sobre o ritmo", "long_text")

# --- Fetal echocardiography: measurements and segments ----------------------------------------------------------

index("eco_indice_cardiotoracico", "Índice cardiotorácico (razão de áreas)", "ICT", manual=True,
      help="Razão entre a área cardíaca e a área torácica no corte de quatro câmaras; normal até cerca de 0,35.")
mm("eco_anel_mitral_mm", "Anel valvar mitral", "Anel mitral")
mm("eco_anel_tricuspide_mm", "Anel valvar tricúspide", "Anel tricúspide")
mm("eco_anel_aortico_mm", "Anel valvar aórtico", "Anel aórtico")
mm("eco_anel_pulmonar_mm", "Anel valvar pulmonar", "Anel pulmonar")


def echo(key, label, compact=None, options=ECHO_STATUS, help=None):
    field(key, label, "options", compact=compact, options=options, manual=True, help=help)


echo("eco_situs_cardiovisceral_status", "Situs cardiovisceral", "Situs", options=[
    ("solitus", "Situs solitus"), ("inversus", "Situs inversus"),
    ("ambiguous", "Situs ambíguo (isomerismo)"), ("not_evaluated", "Não avaliado"),
])
echo("eco_posicao_cardiaca_status", "Posição e eixo cardíacos", "Posição cardíaca", options=[
    ("levocardia", "Levocardia, eixo normal"), ("levocardia_axis", "Levocardia, eixo desviado"),
    ("mesocardia", "Mesocardia"), ("dextrocardia", "Dextrocardia"), ("dextroposition", "Dextroposição"),
    ("not_evaluated", "Não avaliada"),
])
echo("eco_derrame_pericardico_status", "Derrame pericárdico", "Derrame pericárdico", options=[
    ("absent", "Ausente"), ("physiological", "Lâmina fisiológica (< 2 mm)"),
    ("present", "Presente"), ("not_evaluated", "Não avaliado"),
])
echo("eco_conexoes_venosas_status", "Conexões venosas sistêmicas e pulmonares", "Conexões venosas",
     options=ECHO_STATUS_F)
echo("eco_morfologia_atrial_status", "Morfologia atrial", options=ECHO_STATUS_F)
echo("eco_septo_atrial_status", "Septo atrial e forame oval", "Septo atrial")
echo("eco_conexao_atrioventricular_status", "Conexão atrioventricular", "Conexão AV",
     options=[("concordant", "Concordante"), ("discordant", "Discordante"),
              ("univentricular", "Univentricular"), ("not_evaluated", "Não avaliada")])
echo("eco_ventriculos_status", "Ventrículos (morfologia e proporção)", "Ventrículos",
     options=[("normal", "Normais e proporcionais"), ("disproportion", "Desproporção ventricular"),
              ("hypoplasia", "Hipoplasia ventricular"), ("hypertrophy", "Hipertrofia"),
              ("not_evaluated", "Não avaliados")])
echo("eco_conexao_ventriculoarterial_status", "Conexão ventriculoarterial", "Conexão VA",
     options=[("concordant", "Concordante"), ("discordant", "Discordante"),
              ("double_outlet", "Dupla via de saída"), ("single_outlet", "Via de saída única"),
              ("not_evaluated", "Não avaliada")])
echo("eco_valvas_atrioventriculares_status", "Valvas atrioventriculares", "Valvas AV",
     options=ECHO_STATUS_F)
echo("eco_valvas_semilunares_status", "Valvas semilunares", options=ECHO_STATUS_F)
echo("eco_septo_ventricular_status", "Septo ventricular", "Septo ventricular",
     options=[("intact", "Íntegro"), ("defect", "Com comunicação"), ("limited", "Avaliação limitada"),
              ("not_evaluated", "Não avaliado")])
echo("eco_grandes_arterias_status", "Grandes artérias (relação e calibre)", "Grandes artérias",
     options=[("normal", "Cruzadas, calibres proporcionais"), ("parallel", "Paralelas"),
              ("disproportion", "Desproporção de calibres"), ("not_evaluated", "Não avaliadas")])
echo("eco_tres_vasos_traqueia_status", "Corte de três vasos e traqueia", "3VT")
echo("eco_arco_aortico_status", "Arco aórtico", "Arco aórtico",
     options=[("left", "À esquerda, sem alterações"), ("right", "À direita"),
              ("hypoplastic", "Hipoplásico ou com istmo estreito"), ("interrupted", "Interrompido"),
              ("not_evaluated", "Não avaliado")])
echo("eco_arco_ductal_status", "Arco ductal", "Arco ductal")
echo("eco_arterias_pulmonares_proximais_status", "Artérias pulmonares proximais", "Artérias pulmonares",
     options=ECHO_STATUS_F)
echo("eco_cor_cavas_status", "Mapeamento em cores — veias cavas", "Cavas (cores)", options=ECHO_FLOW)
echo("eco_cor_forame_oval_status", "Mapeamento em cores — forame oval", "Forame oval (cores)",
     options=[("right_to_left", "Fluxo direita-esquerda"), ("left_to_right", "Fluxo esquerda-direita"),
              ("restrictive", "Fluxo restritivo"), ("not_evaluated", "Não avaliado")])
echo("eco_cor_valvas_atrioventriculares_status", "Mapeamento em cores — valvas atrioventriculares",
     "Valvas AV (cores)", options=[
         ("normal", "Sem refluxo"), ("trivial", "Refluxo trivial"),
         ("significant", "Refluxo significativo"), ("not_evaluated", "Não avaliado"),
     ])
echo("eco_cor_septo_ventricular_status", "Mapeamento em cores — septo ventricular",
     "Septo ventricular (cores)", options=[
         ("no_shunt", "Sem fluxo através do septo"), ("shunt", "Com fluxo através do septo"),
         ("not_evaluated", "Não avaliado"),
     ])
echo("eco_cor_valvas_semilunares_status", "Mapeamento em cores — valvas semilunares",
     "Valvas semilunares (cores)", options=[
         ("normal", "Fluxo anterógrado laminar"), ("turbulent", "Fluxo turbulento"),
         ("regurgitation", "Refluxo"), ("not_evaluated", "Não avaliado"),
     ])
echo("eco_cor_ducto_venoso_status", "Mapeamento em cores — ducto venoso", "Ducto venoso (cores)",
     options=[("normal", "Presente, com aliasing no istmo"), ("absent", "Não identificado"),
              ("not_evaluated", "Não avaliado")])
echo("eco_cor_veias_pulmonares_status", "Mapeamento em cores — veias pulmonares",
     "Veias pulmonares (cores)", options=[
         ("normal", "Drenagem no átrio esquerdo"), ("anomalous", "Drenagem anômala"),
         ("partial", "Visualização parcial"), ("not_evaluated", "Não avaliadas"),
     ])
echo("eco_cor_grandes_arterias_status", "Mapeamento em cores — grandes artérias",
     "Grandes artérias (cores)", options=ECHO_FLOW)
echo("eco_cor_arterias_pulmonares_status", "Mapeamento em cores — artérias pulmonares",
     "Artérias pulmonares (cores)", options=ECHO_FLOW)
echo("eco_cor_arcos_status", "Mapeamento em cores — arcos aórtico e ductal", "Arcos (cores)",
     options=[("normal", "Fluxo anterógrado nos dois arcos"), ("reversed", "Fluxo reverso em arco"),
              ("turbulent", "Fluxo turbulento ou acelerado"), ("not_evaluated", "Não avaliado")])
echo("eco_doppler_valvas_atrioventriculares_status", "Doppler pulsado — valvas atrioventriculares",
     "Valvas AV (Doppler)", options=[
         ("normal", "Padrão bifásico (ondas E e A)"), ("monophasic", "Padrão monofásico"),
         ("regurgitation", "Regurgitação"), ("not_evaluated", "Não avaliado"),
     ])
echo("eco_doppler_valvas_semilunares_status", "Doppler pulsado — valvas semilunares",
     "Valvas semilunares (Doppler)", options=[
         ("normal", "Velocidades normais"), ("increased", "Velocidade aumentada"),
         ("not_evaluated", "Não avaliado"),
     ])
echo("eco_doppler_ducto_venoso_status", "Doppler pulsado — ducto venoso", "Ducto venoso (Doppler)",
     options=[("normal", "Onda a positiva"), ("absent_a", "Onda a ausente"),
              ("reversed_a", "Onda a reversa"), ("not_evaluated", "Não avaliado")])
echo("eco_doppler_veia_umbilical_status", "Doppler pulsado — veia umbilical",
     "Veia umbilical (Doppler)", options=[
         ("normal", "Fluxo contínuo"), ("pulsatile", "Fluxo pulsátil"), ("not_evaluated", "Não avaliado"),
     ])
echo("eco_doppler_arteria_umbilical_status", "Doppler pulsado — artéria umbilical",
     "Artéria umbilical (Doppler)", options=[
         ("normal", "Diástole positiva"), ("absent_diastole", "Diástole zero"),
         ("reversed_diastole", "Diástole reversa"), ("not_evaluated", "Não avaliado"),
     ])
echo("eco_doppler_veias_pulmonares_status", "Doppler pulsado — veias pulmonares",
     "Veias pulmonares (Doppler)", options=ECHO_PW)
echo("eco_doppler_grandes_arterias_status", "Doppler pulsado — grandes artérias",
     "Grandes artérias (Doppler)", options=ECHO_PW)
echo("eco_doppler_arco_ductal_status", "Doppler pulsado — arco ductal", "Ducto arterioso (Doppler)",
     options=[("normal", "Velocidades normais"), ("constriction", "Sinais de constrição"),
              ("reversed", "Fluxo reverso"), ("not_evaluated", "Não avaliado")])
echo("eco_funcao_sistolica_biventricular_status", "Função sistólica biventricular", "Função sistólica",
     options=[("normal", "Preservada"), ("reduced", "Reduzida"), ("not_evaluated", "Não avaliada")])
field("eco_achados", "Achados ecocardiográficos", "long_text", compact="Achados")
field("eco_limitacoes", "Limitações do ecocardiograma", "long_text", compact="Limitações", manual=True)
field("eco_recomendacoes", "Recomendações", "long_text", manual=True)
